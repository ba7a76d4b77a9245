// Long random runs of adds and removes against a plain model of the
// fields, so that the order kept across removals, compaction of the field
// table and flattening are checked on many shapes of message.
#include "Message.h"
#include "MessageTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct ModelField {
	std::string name;
	std::vector<int32> items;
};

class MessageModel : public testing::TestWithParam<int> {
protected:
	// Compares the message with the model: field order, counts and items.
	void ExpectSame(const BMessage& message)
	{
		ASSERT_EQ(message.CountNames(B_ANY_TYPE), (int32)fModel.size());
		for (size_t i = 0; i < fModel.size(); i++) {
			char* name;
			int32 count;
			ASSERT_EQ(message.GetInfo(B_ANY_TYPE, (int32)i, &name, nullptr, &count), B_OK);
			ASSERT_EQ(name, fModel[i].name) << "field " << i;
			ASSERT_EQ(count, (int32)fModel[i].items.size());
			for (size_t item = 0; item < fModel[i].items.size(); item++) {
				int32 value;
				ASSERT_EQ(message.FindInt32(name, (int32)item, &value), B_OK);
				ASSERT_EQ(value, fModel[i].items[item]);
			}
		}
		char* name;
		EXPECT_EQ(message.GetInfo(B_ANY_TYPE, (int32)fModel.size(), &name, nullptr), B_BAD_INDEX);
	}

	std::vector<ModelField> fModel;
};

TEST_P(MessageModel, RandomAddsAndRemovesKeepTheModelsOrder)
{
	std::mt19937 random((unsigned)GetParam());
	// Few names for many changes: fields come and go and come back.
	const int kNames = GetParam() == 0 ? 8 : 300;
	BMessage message;
	for (int step = 0; step < 20000; step++) {
		std::string name = "f" + std::to_string(random() % kNames);
		auto found = std::find_if(fModel.begin(), fModel.end(),
			[&name](const ModelField& field) { return field.name == name; });
		int32 value = (int32)random();
		switch (random() % 4) {
			case 0:
			case 1:
				ASSERT_EQ(message.AddInt32(name.c_str(), value), B_OK);
				if (found == fModel.end())
					fModel.push_back(ModelField{name, {value}});
				else
					found->items.push_back(value);
				break;
			case 2:
				ASSERT_EQ(message.RemoveName(name.c_str()),
					found == fModel.end() ? B_NAME_NOT_FOUND : B_OK);
				if (found != fModel.end())
					fModel.erase(found);
				break;
			default:
				if (found == fModel.end()) {
					EXPECT_EQ(message.RemoveData(name.c_str(), 0), B_NAME_NOT_FOUND);
					break;
				}
				size_t item = random() % found->items.size();
				ASSERT_EQ(message.RemoveData(name.c_str(), (int32)item), B_OK);
				found->items.erase(found->items.begin() + (ptrdiff_t)item);
				if (found->items.empty())
					fModel.erase(found);
				break;
		}
		if (step % 997 == 0)
			ExpectSame(message);
	}
	ExpectSame(message);

	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	ExpectSame(back);
	BMessage copy(message);
	ExpectSame(copy);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MessageModel, testing::Values(0, 1, 2));

TEST(MessageTable, RemovingMostFieldsOfALargeMessageKeepsTheRest)
{
	const int kFields = 10000;
	BMessage message;
	for (int i = 0; i < kFields; i++)
		ASSERT_EQ(message.AddInt32(("n" + std::to_string(i)).c_str(), i), B_OK);
	// Remove all but every tenth, which compacts the table several times.
	for (int i = 0; i < kFields; i++) {
		if (i % 10 != 0) {
			ASSERT_EQ(message.RemoveName(("n" + std::to_string(i)).c_str()), B_OK);
		}
	}
	ASSERT_EQ(message.CountNames(B_ANY_TYPE), kFields / 10);
	for (int i = 0; i < kFields / 10; i++) {
		char* name;
		ASSERT_EQ(message.GetInfo(B_INT32_TYPE, i, &name, nullptr), B_OK);
		ASSERT_EQ(std::string(name), "n" + std::to_string(i * 10));
		int32 value;
		ASSERT_EQ(message.FindInt32(name, &value), B_OK);
		ASSERT_EQ(value, i * 10);
	}
}

} // namespace
