// The Chromium driver. The browser reads protocol messages on descriptor
// 3 and writes them on 4 (--remote-debugging-pipe), each a JSON text
// ended by a zero byte. It runs in a process group of its own, so a
// browser that hangs is ended with every process it started.
#include "tests/e2e/users/chromium_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tools/callerfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The switches every run takes: no first-run work, nothing fetched in the
// background, a profile of its own; no sandbox only where it cannot work.
std::vector<std::string> BaseArguments(const std::string& chromium, const std::string& profile) {
    std::vector<std::string> args = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile};
    // Chromium's sandbox refuses to run as root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    return args;
}

std::string FreshFolder(const std::string& scratch, const std::string& name) {
    std::string path = scratch + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
}

// The last few hundred bytes of the browser's own log, for a message.
std::string LogTail(const std::string& log) {
    std::string text = ReadFileBytes(log);
    return text.size() > 600 ? "..." + text.substr(text.size() - 600) : text;
}

struct Browser {
    pid_t Pid = -1;
    int ToBrowser = -1, FromBrowser = -1;
    std::string Buffer;  // bytes read but not yet a whole message
    int NextId = 1;
    Clock::time_point Deadline;
    PageVisit* Visit = nullptr;
    bool Loaded = false;
};

// Starts the browser with the protocol pipes as its descriptors 3 and 4,
// its output into log. False when it cannot be started at all.
bool Start(Browser* browser, std::vector<std::string> args, const std::string& log) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Moved out of the way first, so 3 and 4 can be taken whatever
        // numbers the pipes got.
        int reads = fcntl(in[0], F_DUPFD, 10), writes = fcntl(out[1], F_DUPFD, 10);
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDONLY);
        if (reads < 0 || writes < 0 || logFd < 0 || null < 0) _exit(127);
        dup2(null, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        dup2(reads, 3);
        dup2(writes, 4);
        for (int fd = 5; fd < 1024; ++fd) close(fd);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    setpgid(pid, pid);
    browser->Pid = pid;
    browser->ToBrowser = in[1];
    browser->FromBrowser = out[0];
    signal(SIGPIPE, SIG_IGN);  // a browser that died must not take the test with it
    return true;
}

// Notes what an event says about the page.
void Note(Browser* browser, const nlohmann::json& event) {
    const std::string method = event.value("method", "");
    const nlohmann::json& params = event.contains("params") ? event["params"] : nlohmann::json::object();
    PageVisit* visit = browser->Visit;
    if (method == "Network.requestWillBeSent") {
        visit->Requests.push_back(params["request"].value("url", ""));
    } else if (method == "Network.loadingFailed") {
        visit->Errors.push_back("load failed: " + params.value("errorText", ""));
    } else if (method == "Runtime.exceptionThrown") {
        visit->Errors.push_back("exception: " + params["exceptionDetails"].dump());
    } else if (method == "Log.entryAdded" && params["entry"].value("level", "") == "error") {
        visit->Errors.push_back("log: " + params["entry"].value("text", ""));
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        visit->Errors.push_back("console: " + params["args"].dump());
    } else if (method == "Page.loadEventFired") {
        browser->Loaded = true;
    }
}

// Reads messages until one answers id (returned) or, with id 0, until the
// page has loaded; a null result on the deadline or when the browser went.
nlohmann::json Await(Browser* browser, int id) {
    for (;;) {
        size_t end;
        while ((end = browser->Buffer.find('\0')) != std::string::npos) {
            nlohmann::json message = nlohmann::json::parse(browser->Buffer.substr(0, end), nullptr, false);
            browser->Buffer.erase(0, end + 1);
            if (message.is_discarded()) continue;
            if (message.contains("id")) {
                if (message["id"] == id) return message;
            } else {
                Note(browser, message);
            }
        }
        if (id == 0 && browser->Loaded) return nlohmann::json::object();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(browser->Deadline - Clock::now()).count();
        if (left <= 0) return nullptr;
        struct pollfd ready = {browser->FromBrowser, POLLIN, 0};
        if (poll(&ready, 1, int(left)) <= 0) continue;
        char block[65536];
        ssize_t got = read(browser->FromBrowser, block, sizeof block);
        if (got <= 0) return nullptr;
        browser->Buffer.append(block, size_t(got));
    }
}

// Sends a command (to the page's session when one is given) and waits for
// its answer.
nlohmann::json Call(Browser* browser, const std::string& method, const nlohmann::json& params,
                    const std::string& session = "") {
    nlohmann::json message = {{"id", browser->NextId++}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    std::string text = message.dump();
    text.push_back('\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(browser->ToBrowser, text.data() + done, text.size() - done);
        if (n <= 0) return nullptr;
        done += size_t(n);
    }
    return Await(browser, message["id"]);
}

// Ends the browser: asked to close, then after a grace its whole group.
void Stop(Browser* browser) {
    if (browser->Pid <= 0) return;
    if (browser->ToBrowser >= 0) {
        browser->Deadline = Clock::now() + std::chrono::seconds(3);
        Call(browser, "Browser.close", nlohmann::json::object());
        close(browser->ToBrowser);
    }
    auto until = Clock::now() + std::chrono::seconds(5);
    int status;
    while (waitpid(browser->Pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(-browser->Pid, SIGKILL);
            waitpid(browser->Pid, &status, 0);
            break;
        }
        usleep(20000);
    }
    // Helpers left in the group after the browser itself has gone.
    kill(-browser->Pid, SIGKILL);
    if (browser->FromBrowser >= 0) close(browser->FromBrowser);
    browser->Pid = -1;
}

}  // namespace

std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (const char* name : {"chromium", "chromium-browser"}) {
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t colon = dirs.find(':', start);
            if (colon == std::string::npos) colon = dirs.size();
            std::string candidate = dirs.substr(start, colon - start) + "/" + name;
            if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
            start = colon + 1;
        }
    }
    return "";
}

PageVisit VisitPage(const std::string& chromium, const std::string& url, const std::string& expression,
                    const std::string& scratch, int timeoutMillis) {
    PageVisit visit;
    Browser browser;
    browser.Visit = &visit;
    browser.Deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
    std::string log = scratch + "/chromium-visit.log";
    std::vector<std::string> args = BaseArguments(chromium, FreshFolder(scratch, "profile-visit"));
    args.push_back("--remote-debugging-pipe");
    args.push_back("about:blank");
    if (!Start(&browser, args, log)) {
        visit.Why = "cannot run " + chromium;
        return visit;
    }
    nlohmann::json target = Call(&browser, "Target.createTarget", {{"url", "about:blank"}});
    if (target.is_null() || !target.contains("result")) {
        visit.Why = "Chromium did not answer: " + LogTail(log);
        Stop(&browser);
        return visit;
    }
    visit.Started = true;
    nlohmann::json attached = Call(&browser, "Target.attachToTarget",
                                   {{"targetId", target["result"]["targetId"]}, {"flatten", true}});
    std::string session = attached.is_null() ? "" : attached["result"].value("sessionId", "");
    for (const char* domain : {"Page.enable", "Runtime.enable", "Network.enable", "Log.enable"})
        if (session.empty() || Call(&browser, domain, nlohmann::json::object(), session).is_null()) {
            visit.Why = std::string("no answer to ") + domain;
            Stop(&browser);
            return visit;
        }
    nlohmann::json navigated = Call(&browser, "Page.navigate", {{"url", url}}, session);
    if (navigated.is_null() || navigated["result"].contains("errorText")) {
        visit.Why = "cannot load " + url + ": " + (navigated.is_null() ? "no answer" : navigated.dump());
    } else if (Await(&browser, 0).is_null()) {
        visit.Why = "the page did not finish loading";
    } else {
        nlohmann::json evaluated = Call(&browser, "Runtime.evaluate",
                                        {{"expression", expression}, {"returnByValue", true}}, session);
        if (evaluated.is_null())
            visit.Why = "no answer to the expression";
        else if (evaluated["result"].contains("exceptionDetails"))
            visit.Why = "the expression failed: " + evaluated["result"]["exceptionDetails"].dump();
        else
            visit.Value = evaluated["result"]["result"].value("value", nlohmann::json());
    }
    Stop(&browser);
    return visit;
}

std::string ScreenshotPage(const std::string& chromium, const std::string& url, const std::string& png, int width,
                           int height, const std::string& scratch, int timeoutMillis) {
    Browser browser;
    std::string log = scratch + "/chromium-screenshot.log";
    std::vector<std::string> args = BaseArguments(chromium, FreshFolder(scratch, "profile-screenshot"));
    args.push_back("--hide-scrollbars");
    args.push_back("--screenshot=" + png);
    args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    args.push_back(url);
    if (!Start(&browser, args, log)) return "cannot run " + chromium;
    close(browser.ToBrowser);
    browser.ToBrowser = -1;
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMillis);
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() < until) {
        ended = waitpid(browser.Pid, &status, WNOHANG) == browser.Pid;
        if (!ended) usleep(20000);
    }
    if (!ended) {
        Stop(&browser);
        return "no screenshot within " + std::to_string(timeoutMillis) + " ms: " + LogTail(log);
    }
    kill(-browser.Pid, SIGKILL);
    close(browser.FromBrowser);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "Chromium failed: " + LogTail(log);
    return "";
}
