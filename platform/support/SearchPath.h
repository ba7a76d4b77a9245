// A search path: directories in a list separated by ':', as the XDG
// variables and the store's "LIBRARY_PATH" hold them. SearchPath splits
// such a list and says what kind each element is; what an element means,
// and whether an empty or relative one is used, passed over or ends the
// search, is the caller's to say.
//
// A list with n separators has n + 1 elements, in order: the empty list has
// one element, the empty one, and a separator at either end or next to
// another gives an empty element there. A null list has none. The elements
// point into the list, which must outlive the parser; none is cut, copied
// or limited in length, so parsing allocates nothing and cannot fail.
//
// The kind of an element comes from its first characters alone:
// "%A/" makes it one below the running application's directory (an element
// that only the store's search gives a meaning to), '/' an absolute one,
// nothing an empty one, anything else a relative one.
//
// The platform library exports the class for the tree's other libraries
// (the store's search for its add-on); the header is not installed.
//
// Thread rules: none; a parser belongs to the thread that made it.
#ifndef VISTREL_SEARCH_PATH_H
#define VISTREL_SEARCH_PATH_H

#include "SupportDefs.h"

#include <string_view>

class VISTREL_EXPORT SearchPath {
public:
	enum Kind {
		kEmpty,
		kAbsolute,
		kBelowApplication,
		kRelative,
	};

	struct Element {
		// The element as it stands in the list, without its separator.
		std::string_view fText;
		Kind fKind = kEmpty;
	};

	// list may be null: a search path with no element.
	explicit SearchPath(const char* list);

	// The next element into *element, and true; false after the last.
	bool GetNext(Element* element);

	static Kind KindOf(std::string_view element);

private:
	// The start of the element still to come; null after the last.
	const char* fNext = nullptr;
};

#endif
