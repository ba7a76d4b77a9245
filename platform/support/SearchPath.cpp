#include "SearchPath.h"

#include <string.h>

namespace {

// What an element that begins so stands for: the rest, from its '/' on, is
// below the running application's directory.
constexpr std::string_view kApplicationPrefix = "%A/";

} // namespace

SearchPath::SearchPath(const char* list)
	: fNext(list)
{
}

bool
SearchPath::GetNext(Element* element)
{
	if (fNext == nullptr)
		return false;
	const char* separator = strchr(fNext, ':');
	size_t length = separator != nullptr ? (size_t)(separator - fNext) : strlen(fNext);
	element->fText = std::string_view(fNext, length);
	element->fKind = KindOf(element->fText);
	// After the last element's end there is no separator, and nothing more.
	fNext = separator != nullptr ? separator + 1 : nullptr;
	return true;
}

SearchPath::Kind
SearchPath::KindOf(std::string_view element)
{
	if (element.empty())
		return kEmpty;
	if (element.substr(0, kApplicationPrefix.size()) == kApplicationPrefix)
		return kBelowApplication;
	return element[0] == '/' ? kAbsolute : kRelative;
}
