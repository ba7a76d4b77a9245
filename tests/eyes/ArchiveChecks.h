// Checks of an archivable class's re-creation, for the eye view and the
// panel alike.
#ifndef VISTREL_TESTS_ARCHIVE_CHECKS_H
#define VISTREL_TESTS_ARCHIVE_CHECKS_H

#include "Archivable.h"
#include "Message.h"

#include <gtest/gtest.h>

// The platform's instantiate_object() builds a T from the class's own
// archive, and T::Instantiate refuses an archive of another class (otherClass,
// with the field that a T would want), an empty archive and none.
template<typename T>
void
expect_instantiation_only_from_its_archive(BMessage* archive, const char* otherClass,
	const char* field)
{
	BArchivable* found = instantiate_object(archive);
	EXPECT_NE(dynamic_cast<T*>(found), nullptr) << instantiation_error();
	delete found;

	BMessage other;
	other.AddString("class", otherClass);
	other.AddInt32(field, 100);
	EXPECT_EQ(T::Instantiate(&other), nullptr);
	BMessage empty;
	EXPECT_EQ(T::Instantiate(&empty), nullptr);
	EXPECT_EQ(T::Instantiate(nullptr), nullptr);
}

#endif
