// What the platform library exports: the classes and functions of its
// installed headers, marked with VISTREL_EXPORT, the few controls of the
// headless display and of the image loader that tests use from outside it,
// and the parser of search paths that the store uses. The library is built with every other name hidden
// (-fvisibility=hidden), so that its insides are no part of its ABI; the
// test platform.exported_names compares what it exports with
// platform/exported-names.txt.
#ifndef VISTREL_EXPORT_H
#define VISTREL_EXPORT_H

#define VISTREL_EXPORT __attribute__((visibility("default")))
// A class nested in an exported one takes its visibility; the private
// state of an exported class (its Data, defined in the platform's own
// headers and sources) is marked with this where it is defined, so that it
// stays inside.
#define VISTREL_HIDDEN __attribute__((visibility("hidden")))

#endif
