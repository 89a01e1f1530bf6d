/* Gives a DLL an entry point that ignores its arguments and reports success. */
int __stdcall DllMainCRTStartup(void* h, unsigned r, void* p) { (void)h; (void)r; (void)p; return 1; }
