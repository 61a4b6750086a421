// Program entry.
#include "core/editor.h"

int main(int argc, char** argv) { return SysopMain(argc, argv); }
