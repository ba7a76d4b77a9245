// Compiled into every test program that links the test support library.
//
// fontconfig leaks a block while it parses its configuration files, once
// per process, out of reach of any caller; the leak checker of
// AddressSanitizer is told to pass over it, and over nothing else.
extern "C" const char*
__lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
