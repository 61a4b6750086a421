// Nothing to run: this program exists to be linked. The build links the
// whole record layer into it with the clock as the only service beside the
// files, so a call from userfile/ into the screen, the keyboard, the editor
// or the companion stops the build with an undefined symbol.
int main() { return 0; }
