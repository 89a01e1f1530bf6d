// Stand-in for Lumaro.exe in the installer's payload while the launcher is
// not part of the build: a program that does nothing.
int main() { return 0; }
