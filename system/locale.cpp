// The locale's character set, asked of the C library.
#include "system/locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>

bool LocaleIsUtf8() {
    if (!std::setlocale(LC_CTYPE, "")) return false;  // an unknown locale is plain "C"
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}
