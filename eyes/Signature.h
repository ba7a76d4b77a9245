// The program's signature, in the forms its parts need.
#ifndef VISTREL_SIGNATURE_H
#define VISTREL_SIGNATURE_H

// The bare signature: the preferences store's application name, which may
// not contain a '/'.
inline constexpr const char* kBareSignature = "x-vnd.quarnel-Vistrel";
// What the application object's signature puts in front of the bare one.
inline constexpr const char* kSignaturePrefix = "application/";
// The full signature: the application's, and the "add_on" of the archives.
inline constexpr const char* kAppSignature = "application/x-vnd.quarnel-Vistrel";

#endif
