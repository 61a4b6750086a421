// gencallers: writes caller files for trying out and timing the editor.
// "demo OUT [DAY]" writes a small hand-made board of about forty callers as
// of DAY (today by default), their last calls in the two years before it
// and a few older; "bench N OUT [SEED]" writes N callers drawn from name
// and city lists with a small xorshift generator, so the same seed gives
// the same bytes anywhere.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/callerfile.h"
#include "userfile/record.h"

namespace {

// Turns a command line into a vector of caller records and hands it to WriteCallerFile in one
// piece. main picks the mode: the demo path moves a fixed table to a chosen day, the bench path
// draws its fields from one generator state passed by reference through the whole run. Both paths
// do their date arithmetic on plain day numbers and go back to a calendar date just before
// WriteStamp makes the text. Both also start a record with MakeCaller and empty stamps, then
// overwrite the stamps, the password and the counters.
const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Used when the command line gives no seed and also in place of a seed of 0, so those two runs
// start from the same state.
const uint32_t DefaultSeed = 0x5EED1984u;

// WriteStamp uses this size for FirstCalled too, so the two stamp fields must stay the same size.
const size_t StampFieldSize = sizeof(UserRecord::LastCalled);  // text and its zero

// A moment as the board stamps it; year is the full year.
struct Moment {
    // Counted from 1; DayOfMoment adds it as it stands and does not check it against the month.
    int Day;
    int Month;  // 1 to 12
    int Year;
    int Hour;
    int Minute;
    int Second;
};

// The century rule matters inside the dates used here: 2000 divides by 400 and so has a 29
// February, while 2100 would not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
    // Indexed by month - 1, so month must be 1 to 12; ParseDay tests the month before it asks for
    // the length.
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : lengths[month - 1];
}

// Days since 31 December 1979, so 1 January 1980 is day 1.
long DayOfMoment(const Moment& m) {
    long days = 0;
    // Adds the whole years, then the whole months of the last year, then the day. 1 March 1980
    // adds no years, 31 + 29 for January and February, and 1, which is day 61. The time of day
    // plays no part.
    for (int year = 1980; year < m.Year; ++year) days += IsLeapYear(year) ? 366 : 365;
    for (int month = 1; month < m.Month; ++month) days += DaysInMonth(month, m.Year);
    return days + m.Day;
}

// The date of a day number counted as DayOfMoment counts it; the time is
// left at midnight.
Moment MomentOfDay(long day) {
    Moment m = {1, 1, 1980, 0, 0, 0};
    // The test is "greater than" so that the last day of a year stays in it: day 366 is 31
    // December 1980, a leap year, and day 367 becomes day 1 of 1981.
    while (day > (IsLeapYear(m.Year) ? 366 : 365)) {
        day -= IsLeapYear(m.Year) ? 366 : 365;
        ++m.Year;
    }
    // What is left is the day within the year, taken down month by month. Day 61 of 1980 loses 31
    // and then 29, which leaves 1 in month 3, so 1 March.
    while (day > DaysInMonth(m.Month, m.Year)) {
        day -= DaysInMonth(m.Month, m.Year);
        ++m.Month;
    }
    m.Day = int(day);
    return m;
}

// "14 Jul 97  21:03:44" into a 20-byte stamp field; the year is written as
// its last two digits.
void WriteStamp(char* field, const Moment& m) {
    char text[32];
    // Leading zeros keep the parts at a fixed width, so the text is 19 characters and fills the
    // field exactly with its zero. The month counts from 1 but the name table from 0. 1997 is
    // written as 97 and 2003 as 03.
    std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", m.Day, MonthNames[m.Month - 1],
                  m.Year % 100, m.Hour, m.Minute, m.Second);
    SetText(field, StampFieldSize, text);
}

// One caller of the demo board. First calls are given as dates of a board
// whose day is DemoReferenceDay and move with the day the demo is made;
// last calls are days before that day, so a sweep for old callers finds
// the same callers whenever the demo is tried.
struct DemoCaller {
    const char* Name;
    const char* City;
    const char* Password;
    int Privilege;
    // A real calendar date on the reference board; DemoRecord shifts it by the days between that
    // board's day and the day asked for.
    int FirstDay, FirstMonth, FirstYear;
    int LastDaysAgo;   // -1: never called
    long LastSecond;   // seconds after midnight of the last call
    int TimesCalled;
    int UploadedK;
    int DownloadedK;
    int MsgArea;
    int FileArea;
    // MakeCaller narrows this to 16 bits, so an entry must not go above 65535.
    int Credit;  // cents
    int Debit;   // cents
    unsigned Flags;
};

// One caller a line reads better than wrapped fields.
// clang-format off
const DemoCaller DemoCallers[] = {
    {"Walter Hendricks", "Dallas Tx", "Lighthouse", Sysop, 2, 2, 1991, 0, 8100, 4211, 9120, 1480, 1, 1, 0, 0, 0},
    {"Margaret Ellison", "Plano Tx", "Bluebird", Extra, 14, 6, 1991, 3, 75780, 1893, 2210, 5630, 2, 3, 2500, 0, 0},
    {"Raymond Ortiz", "Fort Worth Tx", "Tamale", Priveleged, 9, 9, 1992, 12, 80340, 977, 640, 4105, 1, 2, 0, 0, 0},
    {"Dorothy Kim", "Austin Tx", "Magnolia", Normal, 30, 1, 1993, 45, 45010, 402, 85, 1260, 3, 1, 0, 0, 0},
    {"Harold Beasley", "Tulsa Ok", "Crankshaft", Normal, 11, 4, 1993, 640, 77420, 58, 0, 310, 1, 1, 0, 0, 1},
    {"Linda Marchetti", "Chicago Il", "Espresso", Priveleged, 23, 8, 1993, 130, 71650, 1320, 3340, 2875, 4, 5, 500, 0, 0},
    {"Eugene Pruitt", "Little Rock Ar", "Rooster", Twit, 5, 10, 1994, 910, 76024, 37, 0, 950, 1, 1, 0, 0, 0},
    {"Sandra Whitfield", "Shreveport La", "Gumbo", Normal, 19, 12, 1994, 70, 33120, 611, 120, 1744, 2, 2, 0, 0, 0},
    {"Curtis Nakamura", "San Diego Ca", "Surfboard", Extra, 3, 3, 1995, 21, 1460, 2580, 6100, 3300, 1, 4, 0, 0, 0},
    {"Brenda Holloway", "Memphis Tn", "Bluesman", Normal, 27, 5, 1995, 200, 69300, 144, 15, 420, 1, 1, 0, 0, 0},
    {"Gordon Fairbanks", "Anchorage Ak", "Glacier", Disgrace, 16, 7, 1995, 1100, 10215, 201, 0, 2760, 1, 1, 0, 250, 0},
    {"Teresa Villanueva", "El Paso Tx", "Sunflower", Normal, 8, 11, 1995, 33, 52260, 709, 230, 990, 2, 1, 0, 0, 0},
    {"Kenneth Lindqvist", "Minneapolis Mn", "Snowplow", Priveleged, 21, 1, 1996, 58, 86100, 1104, 1875, 2240, 3, 3, 0, 0, 0},
    {"Patricia Dunmore", "Richmond Va", "Dogwood", Normal, 4, 4, 1996, 400, 60780, 86, 10, 205, 1, 1, 0, 0, 1},
    {"Frank Abernathy", "Omaha Ne", "Cornfield", Normal, 12, 6, 1996, 150, 48600, 333, 44, 1018, 1, 2, 0, 0, 0},
    {"Yolanda Briggs", "Atlanta Ga", "Peachtree", Normal, 29, 8, 1996, 9, 71100, 540, 310, 805, 2, 1, 0, 0, 0},
    {"Dennis Okafor", "Houston Tx", "Rocket", Extra, 17, 10, 1996, 5, 81055, 2045, 4410, 6120, 4, 5, 1000, 0, 0},
    {"Carol Jablonski", "Cleveland Oh", "Pierogi", Normal, 6, 1, 1997, 85, 36000, 120, 12, 380, 1, 1, 0, 0, 0},
    {"Russell Tate", "Denver Co", "Switchback", Priveleged, 25, 3, 1997, 27, 84490, 866, 1990, 2150, 3, 2, 0, 0, 0},
    {"Nancy Oyelaran", "Baltimore Md", "Crabcake", Normal, 14, 5, 1997, 260, 57600, 241, 30, 612, 1, 1, 0, 0, 0},
    {"Leonard Castellano", "Phoenix Az", "Saguaro", Normal, 2, 7, 1997, 64, 30600, 675, 210, 1430, 2, 3, 0, 0, 0},
    {"Gloria Redfeather", "Albuquerque Nm", "Roadrunner", Normal, 20, 9, 1997, 40, 66615, 199, 25, 560, 1, 1, 0, 0, 0},
    {"Stanley Wozniak", "Milwaukee Wi", "Bratwurst", Twit, 9, 12, 1997, 1500, 83700, 12, 0, 90, 1, 1, 0, 0, 1},
    {"Maria Delgado", "San Antonio Tx", "Alamo", Priveleged, 28, 2, 1998, 2, 43260, 1412, 2655, 3010, 2, 2, 0, 0, 0},
    {"Clifford Huang", "Seattle Wa", "Drizzle", Normal, 15, 4, 1998, 88, 75600, 388, 95, 1170, 1, 4, 0, 0, 0},
    {"Irene Castillo", "Tucson Az", "Mesquite", Normal, 1, 6, 1998, 18, 64800, 455, 80, 715, 3, 1, 0, 0, 0},
    {"Vernon Pickett", "Jackson Ms", "Catfish", Disgrace, 18, 8, 1998, 500, 12600, 305, 0, 4080, 1, 1, 0, 75, 0},
    {"Judith Sorensen", "Des Moines Ia", "Hayride", Normal, 7, 10, 1998, 52, 79210, 623, 140, 1085, 1, 2, 0, 0, 0},
    {"Arthur Mbeki", "Kansas City Mo", "Barbecue", Normal, 24, 11, 1998, 120, 47700, 167, 20, 498, 2, 1, 0, 0, 0},
    {"Rebecca Thornton", "Boise Id", "Huckleberry", Normal, 13, 1, 1999, 15, 69900, 281, 60, 640, 1, 1, 0, 0, 0},
    {"Douglas Fenwick", "Portland Or", "Bridgetown", Priveleged, 2, 3, 1999, 1, 86399, 1750, 3880, 2975, 4, 3, 0, 0, 0},
    {"Shirley Abbott", "Mobile Al", "Azalea", Normal, 19, 5, 1999, 80, 53100, 212, 18, 455, 1, 1, 0, 0, 0},
    {"Marvin Gallagher", "Wichita Ks", "Tornado", Normal, 8, 7, 1999, 330, 77040, 9, 0, 40, 1, 1, 0, 0, 0},
    {"Anita Rasmussen", "Salt Lake City Ut", "Wasatch", Normal, 27, 9, 1999, 36, 41400, 498, 105, 870, 2, 2, 0, 0, 0},
    {"Howard Quintero", "Las Vegas Nv", "Jackpot", Normal, 16, 11, 1999, 75, 9900, 355, 75, 1290, 1, 5, 0, 0, 0},
    {"Beverly Mcintosh", "Nashville Tn", "Fiddle", Extra, 5, 2, 2000, 6, 58500, 1633, 2870, 3560, 3, 4, 0, 0, 1},
    {"Roger Blankenship", "Louisville Ky", "Derby", Normal, 22, 4, 2000, 47, 72000, 144, 22, 333, 1, 1, 0, 0, 0},
    {"Wanda Szymanski", "Buffalo Ny", "Lakeeffect", Normal, 11, 8, 2003, 61, 82800, 260, 48, 520, 1, 1, 0, 0, 0},
    {"Lester Dubois", "Baton Rouge La", "Bayou", Normal, 3, 11, 2011, 23, 67500, 118, 9, 264, 2, 1, 0, 0, 0},
    {"Priya Raman", "Raleigh Nc", "Tarheel", Normal, 9, 2, 2026, 11, 73800, 14, 2, 37, 1, 1, 0, 0, 0},
    {"Elmer Coffey", "Spokane Wa", "Wheatfield", Normal, 20, 4, 2026, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0},
};
// clang-format on

// The day the first calls of the table are counted back from.
const Moment DemoReferenceDay = {1, 5, 2026, 0, 0, 0};

// MakeCaller gets an empty stamp because both stamps are worked out below. index is the caller's
// place in the table and affects nothing but the time of the first call.
UserRecord DemoRecord(const DemoCaller& c, int index, long today) {
    UserRecord r = MakeCaller(c.Name, c.City, "", c.Privilege, c.Credit, c.Flags);
    // MakeCaller gives its records one common password, so the table's own has to be set after it.
    SET_TEXT(r, Password, c.Password);
    // The -1 of a caller who never called must not count as a day. Such a caller gets today here,
    // which serves as the latest day allowed for the first call.
    long lastDay = today - (c.LastDaysAgo < 0 ? 0 : c.LastDaysAgo);
    // With the demo made for 6 May 2026, five days after the reference day, the first entry's 2
    // February 1991 becomes 7 February 1991. The distance from first call to board day is thus the
    // same in each demo.
    long firstDay = DayOfMoment({c.FirstDay, c.FirstMonth, c.FirstYear, 0, 0, 0}) +
                    (today - DayOfMoment(DemoReferenceDay));
    // Keeps a first call from falling on a later day than the last one. Both days move with today,
    // so whether this applies depends on the table entry alone and not on the day chosen.
    if (firstDay > lastDay) firstDay = lastDay;
    // A first call at an hour spread over the day by the caller's place.
    Moment first = MomentOfDay(firstDay);
    // Steps of 5 hours share no factor with 24, so 24 callers in a row get 24 different hours.
    // Index 4 gives (7 + 20) % 24 = 3, 68 % 60 = 8 and 116 % 60 = 56, which is 03:08:56.
    first.Hour = (7 + index * 5) % 24;
    first.Minute = (index * 17) % 60;
    first.Second = (index * 29) % 60;
    WriteStamp(r.FirstCalled, first);
    // A caller who never called has an empty LastCalled but still has a date in FirstCalled.
    if (c.LastDaysAgo < 0) {
        SET_TEXT(r, LastCalled, "");
    } else {
        Moment last = MomentOfDay(lastDay);
        // LastSecond must be below 86400 for a real time of day: 8100 gives hour 2, minute 135 %
        // 60 = 15 and second 0, so 02:15:00.
        last.Hour = int(c.LastSecond / 3600);
        last.Minute = int(c.LastSecond / 60 % 60);
        last.Second = int(c.LastSecond % 60);
        WriteStamp(r.LastCalled, last);
    }
    SetWord(r.TimesCalled, unsigned(c.TimesCalled));
    SetWord(r.UploadedK, unsigned(c.UploadedK));
    SetWord(r.DownloadedK, unsigned(c.DownloadedK));
    // The two areas replace the 1 that BlankCaller put there.
    SetWord(r.MsgArea, unsigned(c.MsgArea));
    SetWord(r.FileArea, unsigned(c.FileArea));
    SetWord(r.Debit, unsigned(c.Debit));
    return r;
}

// The demo board as of day (a DayOfMoment number).
std::vector<UserRecord> DemoBoard(long today) {
    std::vector<UserRecord> records;
    int index = 0;
    // The file keeps the order of the table. A line put in the middle raises the index of those
    // below it and so changes their first-call times.
    for (const DemoCaller& c : DemoCallers) records.push_back(DemoRecord(c, index++, today));
    return records;
}

// Today in local time as a day number.
long Today() {
    std::time_t now = std::time(nullptr);
    // Copied at once because localtime returns a pointer to storage that a later call may
    // overwrite.
    std::tm local = *std::localtime(&now);
    // tm_mon counts from 0 and tm_year from 1900, so 4 and 126 stand for May 2026.
    return DayOfMoment({local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, 0, 0, 0});
}

// A day written YYYY-MM-DD, from 1980 on, as a day number; false otherwise.
bool ParseDay(const char* text, long* day) {
    int year = 0, month = 0, dayOfMonth = 0;
    char end = 0;
    // The %c is there to catch text behind the date: "2026-05-01" fills 3 values, while
    // "2026-05-01x" fills 4 and is refused. Month and day may have one digit.
    if (std::sscanf(text, "%4d-%2d-%2d%c", &year, &month, &dayOfMonth, &end) != 3) return false;
    // The range is exactly one hundred years, so the two-digit year of a stamp stands for one year
    // only: 80 to 99 for the 1900s and 00 to 79 for the 2000s. The month is tested before
    // DaysInMonth uses it as an index.
    if (year < 1980 || year > 2079 || month < 1 || month > 12 || dayOfMonth < 1 ||
        dayOfMonth > DaysInMonth(month, year))
        return false;
    *day = DayOfMoment({dayOfMonth, month, year, 0, 0, 0});
    // The result is stored only on success; after a refusal *day still holds what the caller put
    // there.
    return true;
}

// xorshift32: small, fast and the same on every host.
struct Random {
    // Holds the last number drawn, which is also all the generator remembers. Pass it by
    // reference: a copy would hand out the same numbers again.
    uint32_t State;
};

uint32_t NextRandom(Random& random) {
    uint32_t x = random.State;
    // The shifts rely on exactly 32 unsigned bits, with the bits pushed off the top lost. From
    // state 1 the first line gives 8193, the second leaves it, and the third gives 270369, which
    // is both returned and kept.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random.State = x;
    return x;
}

// A number from 0 to limit - 1.
uint32_t RandomBelow(Random& random, uint32_t limit) { return NextRandom(random) % limit; }

// Pick takes its draw modulo the length of the list, so adding, removing or moving a name changes
// what a given seed produces.
const char* const FirstNames[] = {
    "James",   "Mary",      "Robert",  "Patricia",  "John",    "Jennifer", "Michael",  "Linda",
    "William", "Elizabeth", "David",   "Barbara",   "Richard", "Susan",    "Joseph",   "Jessica",
    "Thomas",  "Sarah",     "Charles", "Karen",     "Daniel",  "Nancy",    "Matthew",  "Lisa",
    "Anthony", "Betty",     "Mark",    "Margaret",  "Donald",  "Sandra",   "Steven",   "Ashley",
    "Paul",    "Dorothy",   "Andrew",  "Kimberly",  "Joshua",  "Emily",    "Kenneth",  "Donna",
    "Kevin",   "Michelle",  "Brian",   "Carol",     "George",  "Amanda",   "Edward",   "Melissa",
    "Ronald",  "Deborah",   "Timothy", "Stephanie", "Jason",   "Rebecca",  "Jeffrey",  "Sharon",
    "Ryan",    "Laura",     "Jacob",   "Cynthia",   "Gary",    "Kathleen", "Nicholas", "Amy",
};

// 64 first names and 80 last names make 5120 pairs, so a bench file with more callers than that is
// bound to repeat names.
const char* const LastNames[] = {
    "Smith",    "Johnson",   "Williams",   "Brown",     "Jones",    "Garcia",   "Miller",
    "Davis",    "Rodriguez", "Martinez",   "Hernandez", "Lopez",    "Gonzalez", "Wilson",
    "Anderson", "Thomas",    "Taylor",     "Moore",     "Jackson",  "Martin",   "Lee",
    "Perez",    "Thompson",  "White",      "Harris",    "Sanchez",  "Clark",    "Ramirez",
    "Lewis",    "Robinson",  "Walker",     "Young",     "Allen",    "King",     "Wright",
    "Scott",    "Torres",    "Nguyen",     "Hill",      "Flores",   "Green",    "Adams",
    "Nelson",   "Baker",     "Hall",       "Rivera",    "Campbell", "Mitchell", "Carter",
    "Roberts",  "Gomez",     "Phillips",   "Evans",     "Turner",   "Diaz",     "Parker",
    "Cruz",     "Edwards",   "Collins",    "Reyes",     "Stewart",  "Morris",   "Morales",
    "Murphy",   "Cook",      "Rogers",     "Gutierrez", "Ortiz",    "Morgan",   "Cooper",
    "Peterson", "Bailey",    "Reed",       "Kelly",     "Howard",   "Ramos",    "Kim",
    "Cox",      "Ward",      "Richardson",
};

const char* const Cities[] = {
    "Dallas Tx",      "Houston Tx",        "Austin Tx",        "San Antonio Tx",  "El Paso Tx",
    "Fort Worth Tx",  "Tulsa Ok",          "Oklahoma City Ok", "Little Rock Ar",  "Shreveport La",
    "New Orleans La", "Jackson Ms",        "Memphis Tn",       "Nashville Tn",    "Atlanta Ga",
    "Birmingham Al",  "Tampa Fl",          "Miami Fl",         "Orlando Fl",      "Charlotte Nc",
    "Raleigh Nc",     "Richmond Va",       "Baltimore Md",     "Philadelphia Pa", "Pittsburgh Pa",
    "Newark Nj",      "Buffalo Ny",        "Boston Ma",        "Hartford Ct",     "Cleveland Oh",
    "Columbus Oh",    "Detroit Mi",        "Chicago Il",       "Milwaukee Wi",    "Minneapolis Mn",
    "Des Moines Ia",  "Omaha Ne",          "Wichita Ks",       "Kansas City Mo",  "St Louis Mo",
    "Denver Co",      "Salt Lake City Ut", "Boise Id",         "Phoenix Az",      "Tucson Az",
    "Albuquerque Nm", "Las Vegas Nv",      "Reno Nv",          "Los Angeles Ca",  "San Diego Ca",
    "Sacramento Ca",  "Portland Or",       "Seattle Wa",       "Spokane Wa",      "Anchorage Ak",
    "Honolulu Hi",
};

const char* const Passwords[] = {
    "Bluebird", "Tractor", "Lantern", "Marigold", "Pinecone", "Thunder", "Biscuit",
    "Harbor",   "Compass", "Saddle",  "Juniper",  "Cobalt",   "Meadow",  "Falcon",
    "Walnut",   "Granite", "Pepper",  "Orchard",  "Canyon",   "Sparrow",
};

// N is deduced from the array itself, so a list can grow without a count to keep in step, and a
// plain pointer does not compile. The list cannot be empty, as the draw divides by N.
template <typename T, size_t N>
const T& Pick(Random& random, const T (&list)[N]) {
    return list[RandomBelow(random, uint32_t(N))];
}

// Privileges weighted as a board has them: mostly Normal, few Sysops.
int PickPrivilege(Random& random) {
    // The limits below add up: 4 in 100 are Twit, 6 Disgrace, 62 Normal, 16 Priveleged, 10 Extra
    // and the last 2 Sysop. To change one share, move the limits after it as well.
    uint32_t roll = RandomBelow(random, 100);
    if (roll < 4) return Twit;
    if (roll < 10) return Disgrace;
    if (roll < 72) return Normal;
    if (roll < 88) return Priveleged;
    if (roll < 98) return Extra;
    return Sysop;
}

// Each draw moves the shared state on, so adding or dropping one changes the values that later
// fields and later records get from the same seed.
UserRecord BenchRecord(Random& random) {
    char name[80];
    std::snprintf(name, sizeof name, "%s %s", Pick(random, FirstNames), Pick(random, LastNames));
    int privilege = PickPrivilege(random);
    // About 5 in 100 callers have credit, in whole dollars: 100 * (1 + 0) to 100 * (1 + 49), or
    // 100 to 5000 cents. The amount is drawn only for those callers.
    int credit = RandomBelow(random, 100) < 5 ? int(100 * (1 + RandomBelow(random, 50))) : 0;
    unsigned flags = RandomBelow(random, 100) < 6 ? DeletedFlag : 0;
    UserRecord r = MakeCaller(name, Pick(random, Cities), "", privilege, credit, flags);
    SET_TEXT(r, Password, Pick(random, Passwords));

    // Last calls from 1 January 1990 to 30 April 2026, first calls up to
    // about ten years before but not before 1990.
    const long firstDay = DayOfMoment({1, 1, 1990, 0, 0, 0});
    const long lastDay = DayOfMoment({30, 4, 2026, 0, 0, 0});
    // The + 1 makes the last day itself possible, since RandomBelow stops one short of its limit.
    long last = firstDay + long(RandomBelow(random, uint32_t(lastDay - firstDay + 1)));
    // The number of days the first call can fall on, the last call's own day included. For a last
    // call on 10 January 1990 it is 10, so first lies from 1 to 10 January; later on it stops at
    // 3650, which reaches back 3649 days.
    long span = last - firstDay + 1 < 3650 ? last - firstDay + 1 : 3650;
    long first = last - long(RandomBelow(random, uint32_t(span)));
    Moment lastMoment = MomentOfDay(last);
    uint32_t lastSecond = RandomBelow(random, 86400);
    lastMoment.Hour = int(lastSecond / 3600);
    lastMoment.Minute = int(lastSecond / 60 % 60);
    lastMoment.Second = int(lastSecond % 60);
    Moment firstMoment = MomentOfDay(first);
    uint32_t firstSecond = RandomBelow(random, 86400);
    // On a shared day the first call must not be later than the last. With the last at second
    // 50000, a first drawn as 60000 becomes 25000. Halving needs no further draw; if the last is
    // at second 0, both are midnight.
    if (first == last && firstSecond >= lastSecond) firstSecond = lastSecond / 2;
    firstMoment.Hour = int(firstSecond / 3600);
    firstMoment.Minute = int(firstSecond / 60 % 60);
    firstMoment.Second = int(firstSecond % 60);
    WriteStamp(r.FirstCalled, firstMoment);
    WriteStamp(r.LastCalled, lastMoment);

    // One call, one more for each full week between the two dates, and 0 to 19 on top. 70 days
    // apart gives 11 to 30 calls; the widest span, 3649 days, gives 522 to 541.
    unsigned times = 1 + unsigned(last - first) / 7 + RandomBelow(random, 20);
    if (times > 9999) times = 9999;
    SetWord(r.TimesCalled, times);
    // One caller in four is set to 0 outright; the others get 0 to 2999.
    SetWord(r.UploadedK, RandomBelow(random, 4) == 0 ? 0 : RandomBelow(random, 3000));
    SetWord(r.DownloadedK, RandomBelow(random, 8000));
    // RandomBelow starts at 0, so the 1 added here gives areas 1 to 5.
    SetWord(r.MsgArea, 1 + RandomBelow(random, 5));
    SetWord(r.FileArea, 1 + RandomBelow(random, 5));
    // Only a caller without credit can owe something, so no record has both. About 2 in 100 of
    // them get 25 to 500 cents in steps of 25; the rest keep the zero from BlankCaller.
    if (credit == 0 && RandomBelow(random, 100) < 2)
        SetWord(r.Debit, 25 * (1 + RandomBelow(random, 20)));
    return r;
}

std::vector<UserRecord> BenchBoard(unsigned count, uint32_t seed) {
    Random random = {seed != 0 ? seed : DefaultSeed};  // xorshift never leaves 0
    std::vector<UserRecord> records;
    records.reserve(count);
    // count does not enter into the draws, so with the same seed a run of 100 gives the same
    // callers as the first 100 of a longer run.
    for (unsigned i = 0; i < count; ++i) records.push_back(BenchRecord(random));
    return records;
}

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: gencallers demo OUT [YYYY-MM-DD]   (the board's day, today by default)\n"
                 "       gencallers bench N OUT [SEED]   (N from 1 to %u)\n",
                 MaxRecordNumber);
}

// A whole decimal number within limit, or false.
bool ParseNumber(const char* text, unsigned long limit, unsigned long* value) {
    // strtoul would accept leading blanks and a sign, and turn "-1" into a huge number. Asking for
    // a digit first refuses those, and an empty text too.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    unsigned long n = std::strtoul(text, &end, 10);
    // end must have reached the closing zero, so "12x" is refused and not read as 12.
    if (*end != 0 || n > limit) return false;
    *value = n;
    return true;
}

// The result is the exit status of the program, which main returns as it is.
int Write(const char* path, const std::vector<UserRecord>& records) {
    if (WriteCallerFile(path, records)) return 0;
    std::fprintf(stderr, "gencallers: cannot write %s\n", path);
    return 1;
}

}  // namespace

// Exit status is 0 when the file was written, 1 when it could not be, and 2 when the command line
// was not understood. In the last case no output file is opened.
int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "demo") == 0) {
        long today = Today();
        // today already holds the local date, so the argument replaces it only when given.
        if (argc == 4 && !ParseDay(argv[3], &today)) {
            PrintUsage();
            return 2;
        }
        return Write(argv[2], DemoBoard(today));
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "bench") == 0) {
        unsigned long count = 0;
        unsigned long seed = DefaultSeed;
        // ParseNumber accepts 0, so an empty board is refused here. The limits passed in make both
        // casts below lossless: the seed fits 32 bits and the count is at most MaxRecordNumber.
        if (!ParseNumber(argv[2], MaxRecordNumber, &count) || count == 0 ||
            (argc == 5 && !ParseNumber(argv[4], 0xFFFFFFFFul, &seed))) {
            PrintUsage();
            return 2;
        }
        return Write(argv[3], BenchBoard(unsigned(count), uint32_t(seed)));
    }
    // Reached by an unknown mode word and by a known one with the wrong number of arguments.
    PrintUsage();
    return 2;
}
