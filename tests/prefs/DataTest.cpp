// Data access: entries of a loaded set, in memory.
#include "PrefsTest.h"

#include <Message.h>
#include <Rect.h>

namespace {

// Gives each test an open handle and a loaded set named "data", along with the variables that
// PREFGetData() fills in.
class DataTest : public PrefsTest {
protected:
	void SetUp() override
	{
		// The set is loaded through the handle, so the handle has to come first.
		ASSERT_EQ(PREFInit("app", &fHandle), B_OK);
		ASSERT_EQ(PREFLoadSet(fHandle, "data", true, &fSet), B_OK);
	}

	void TearDown() override
	{
		// Undoes SetUp() in reverse: the set goes before its handle, and the base class cleans up
		// last.
		EXPECT_EQ(PREFDisposeSet(&fSet), B_OK);
		EXPECT_EQ(PREFShutdown(fHandle), B_OK);
		PrefsTest::TearDown();
	}

	_PREFHandle* fHandle = nullptr;
	_PREFSet* fSet = nullptr;
	const void* fData = nullptr;
	ssize_t fSize = 0;
	type_code fType = 0;
};

TEST_F(DataTest, MissingEntryIsNotFound)
{
	EXPECT_EQ(PREFGetData(fSet, "absent", &fData, &fSize, &fType), PREF_NOT_FOUND);
}

TEST_F(DataTest, SetThenGetGivesTheSameBytesSizeAndTypeWithoutASave)
{
	BRect frame(10, 20, 310, 220);
	ASSERT_EQ(PREFSetData(fSet, "Vistrel", &frame, sizeof(frame), B_RECT_TYPE), B_OK);
	ASSERT_EQ(PREFGetData(fSet, "Vistrel", &fData, &fSize, &fType), B_OK);
	EXPECT_EQ(fSize, (ssize_t)sizeof(frame));
	EXPECT_EQ(fType, (type_code)B_RECT_TYPE);
	EXPECT_EQ(memcmp(fData, &frame, sizeof(frame)), 0);
	// Nothing may reach the file before a save, so reading it must still give an empty string.
	EXPECT_EQ(ReadFile(fConfig.SetPath("app", "data")), "");
}

TEST_F(DataTest, SetReplacesAnEntryOfAnotherTypeAndAllItsItems)
{
	// Entries added through this message are seen by the calls on the set, which is how a field
	// with two items can be prepared.
	BMessage* message = PREFGetMessage(fSet);
	ASSERT_EQ(message->AddInt32("entry", 1), B_OK);
	ASSERT_EQ(message->AddInt32("entry", 2), B_OK);
	// The size 5 includes the terminator, so the result can be compared as a string.
	ASSERT_EQ(PREFSetData(fSet, "entry", "text", 5, B_STRING_TYPE), B_OK);

	ASSERT_EQ(PREFGetData(fSet, "entry", &fData, &fSize, &fType), B_OK);
	EXPECT_EQ(fType, (type_code)B_STRING_TYPE);
	EXPECT_STREQ((const char*)fData, "text");
	int32 count = 0;
	type_code type;
	// A count of 1 shows that both old integers went, not just the first.
	ASSERT_EQ(message->GetInfo("entry", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
}

TEST_F(DataTest, GetGivesTheFirstOfSeveralItems)
{
	BMessage* message = PREFGetMessage(fSet);
	ASSERT_EQ(message->AddInt32("several", 11), B_OK);
	ASSERT_EQ(message->AddInt32("several", 22), B_OK);
	ASSERT_EQ(PREFGetData(fSet, "several", &fData, &fSize, &fType), B_OK);
	EXPECT_EQ(fType, (type_code)B_INT32_TYPE);
	EXPECT_EQ(*(const int32*)fData, 11);
}

TEST_F(DataTest, DeleteRemovesTheEntryAndReportsAMissingOneAsTheMessageDoes)
{
	int32 value = 5;
	ASSERT_EQ(PREFSetData(fSet, "gone", &value, sizeof(value), B_INT32_TYPE), B_OK);
	EXPECT_EQ(PREFDelete(fSet, "gone"), B_OK);
	EXPECT_EQ(PREFGetData(fSet, "gone", &fData, &fSize, &fType), PREF_NOT_FOUND);
	// A missing entry gives the message's own error here, while PREFGetData() reports
	// PREF_NOT_FOUND for the same name.
	EXPECT_EQ(PREFDelete(fSet, "gone"), B_NAME_NOT_FOUND);
}

TEST_F(DataTest, UnsavedEntriesAreLostByAReload)
{
	int32 value = 5;
	ASSERT_EQ(PREFSetData(fSet, "saved", &value, sizeof(value), B_INT32_TYPE), B_OK);
	// The save falls between the two entries, so only the first is in the file when the reload
	// replaces what is in memory.
	ASSERT_EQ(PREFSaveSet(fSet), B_OK);
	ASSERT_EQ(PREFSetData(fSet, "unsaved", &value, sizeof(value), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFReloadSet(fSet), B_OK);
	EXPECT_EQ(PREFGetData(fSet, "saved", &fData, &fSize, &fType), B_OK);
	EXPECT_EQ(PREFGetData(fSet, "unsaved", &fData, &fSize, &fType), PREF_NOT_FOUND);
}

// Uses no fixture, so no store is opened at all. PREFGetMessage() has no status to return and
// signals the missing set with null.
TEST(DataWithoutStore, CallsGiveNotInitializedAndTheMessageIsNull)
{
	const void* data;
	ssize_t size;
	type_code type;
	int32 value = 0;
	EXPECT_EQ(PREFGetMessage(nullptr), nullptr);
	EXPECT_EQ(PREFGetData(nullptr, "x", &data, &size, &type), PREF_NOT_INITIALIZED);
	EXPECT_EQ(PREFSetData(nullptr, "x", &value, sizeof(value), B_INT32_TYPE),
		PREF_NOT_INITIALIZED);
	EXPECT_EQ(PREFDelete(nullptr, "x"), PREF_NOT_INITIALIZED);
}

} // namespace
