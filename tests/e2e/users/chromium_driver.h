// A small driver of Debian's headless Chromium for the tests of the web
// page: it loads a page in a fresh browser, listens to what the page asks
// for and what goes wrong, and runs one expression over the page as laid
// out, through the browser's debugging protocol on two pipes (no network
// port); and it takes a screenshot with --screenshot.
#ifndef SYSOP_TESTS_E2E_USERS_CHROMIUM_DRIVER_H
#define SYSOP_TESTS_E2E_USERS_CHROMIUM_DRIVER_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The Chromium on PATH ("chromium", then "chromium-browser"), or "".
std::string FindChromium();

struct PageVisit {
    bool Started = false;               // the browser ran and answered
    std::string Why;                    // why it did not start, or what failed after
    std::vector<std::string> Errors;    // exceptions, error messages, failed loads
    std::vector<std::string> Requests;  // every URL the page asked for, the page's own first
    nlohmann::json Value;               // what the expression returned
};

// Loads url in a new headless Chromium (its profile in a fresh folder
// under scratch), waits for the load to end, evaluates expression in the
// page and closes the browser; gives up after timeoutMillis, ending the
// browser and everything it started.
PageVisit VisitPage(const std::string& chromium, const std::string& url, const std::string& expression,
                    const std::string& scratch, int timeoutMillis);

// Takes a screenshot of url at width x height into png; "" when done, or
// what went wrong.
std::string ScreenshotPage(const std::string& chromium, const std::string& url, const std::string& png, int width,
                           int height, const std::string& scratch, int timeoutMillis);

#endif
