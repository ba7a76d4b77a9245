// Add-on images: loading, symbols, the image list and address look-up.
#include "image.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

// The add-on defines a function of this name too; the program's own must
// not capture the add-on's calls to its own.
extern "C" __attribute__((visibility("default"), noinline)) int32
kernel_test_identity()
{
	// The add-on's function returns 2, so the value tells which of the two ran.
	return 1;
}

namespace {

// Loads the add-on before each test and unloads it afterwards, so a test body can rely on fImage
// being a live image id. A test that unloads the image itself must set fImage back to -1.
class AddOn : public testing::Test {
protected:
	void SetUp() override
	{
		fImage = load_add_on(KERNEL_TEST_ADD_ON);
		// A fatal failure here skips the test body, but TearDown still runs and then sees an id
		// that is not positive.
		ASSERT_GT(fImage, 0);
	}

	void TearDown() override
	{
		if (fImage > 0) {
			EXPECT_EQ(unload_add_on(fImage), B_OK);
		}
	}

	// Function is a function type such as int32(), so the result is a plain function pointer. Only
	// text symbols are asked for; a missing name or a data symbol gives null, which callers must
	// check before the call.
	template<typename Function>
	Function* Symbol(const char* name)
	{
		void* address = nullptr;
		if (get_image_symbol(fImage, name, B_SYMBOL_TYPE_TEXT, &address) != B_OK)
			return nullptr;
		return reinterpret_cast<Function*>(address);
	}

	image_id fImage = -1;
};

TEST_F(AddOn, ItsFunctionsAndDataCanBeFound)
{
	auto* answer = Symbol<int32()>("kernel_test_answer");
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(answer(), 42);

	void* counter = nullptr;
	ASSERT_EQ(get_image_symbol(fImage, "kernel_test_counter", B_SYMBOL_TYPE_DATA, &counter), B_OK);
	// 7 is the counter's initial value in the add-on, so the address leads to the real variable.
	EXPECT_EQ(*static_cast<int32*>(counter), 7);
	// A symbol of the wrong kind is reported just like one that does not exist.
	EXPECT_EQ(get_image_symbol(fImage, "kernel_test_counter", B_SYMBOL_TYPE_TEXT, &counter),
		B_MISSING_SYMBOL);
	EXPECT_EQ(get_image_symbol(fImage, "kernel_test_missing", B_SYMBOL_TYPE_ANY, &counter),
		B_MISSING_SYMBOL);
}

TEST_F(AddOn, ItsOwnCallsReachItsOwnCode)
{
	auto* selfCall = Symbol<int32()>("kernel_test_self_call");
	auto* identity = Symbol<int32()>("kernel_test_identity");
	ASSERT_NE(selfCall, nullptr);
	ASSERT_NE(identity, nullptr);
	EXPECT_EQ(identity(), 2);
	// If the loader bound the add-on's inner call to the program's exported function, this would
	// give 1.
	EXPECT_EQ(selfCall(), 2);
	EXPECT_EQ(kernel_test_identity(), 1);
}

TEST_F(AddOn, AnAddressInItFindsItsImage)
{
	auto* answer = Symbol<int32()>("kernel_test_answer");
	ASSERT_NE(answer, nullptr);
	EXPECT_EQ(find_image_by_address(reinterpret_cast<const void*>(answer)), fImage);
	// The program's own code gives an error here, although the program does have an entry in the
	// image list.
	EXPECT_EQ(find_image_by_address(reinterpret_cast<const void*>(&kernel_test_identity)),
		B_BAD_IMAGE_ID);

	image_info info;
	ASSERT_EQ(get_image_info(fImage, &info), B_OK);
	EXPECT_EQ(info.id, fImage);
	EXPECT_EQ(info.type, B_ADD_ON_IMAGE);
	EXPECT_NE(std::string(info.name).find("kernel-test-add-on"), std::string::npos);
	EXPECT_LE(info.text, reinterpret_cast<void*>(answer));
	// The text range is half open: the start belongs to it, start plus text_size does not.
	EXPECT_GT(static_cast<char*>(info.text) + info.text_size, reinterpret_cast<char*>(answer));
}

TEST_F(AddOn, TheImageListShowsTheProgramFirstAndTheAddOn)
{
	// A cookie of 0 starts the walk, and each successful call moves it on to the next image.
	int32 cookie = 0;
	image_info info;
	ASSERT_EQ(get_next_image_info(getpid(), &cookie, &info), B_OK);
	EXPECT_EQ(info.type, B_APP_IMAGE);
	char program[PATH_MAX];
	// The image name is expected to be the absolute path with links resolved, which is what
	// realpath makes of /proc/self/exe.
	ASSERT_NE(realpath("/proc/self/exe", program), nullptr);
	EXPECT_STREQ(info.name, program);
	image_id programId = info.id;
	EXPECT_GT(programId, 0);

	bool sawAddOn = false;
	// The program counts as the first image. The limit of 1000 ends a walk that would never
	// finish; result is then still B_OK, and the check for B_BAD_VALUE after the loop fails.
	int images = 1;
	status_t result;
	while ((result = get_next_image_info(B_CURRENT_TEAM, &cookie, &info)) == B_OK
		&& images < 1000) {
		images++;
		EXPECT_NE(info.type, B_APP_IMAGE);
		if (info.id == fImage) {
			sawAddOn = true;
			EXPECT_EQ(info.type, B_ADD_ON_IMAGE);
		}
	}
	EXPECT_EQ(result, B_BAD_VALUE);
	EXPECT_TRUE(sawAddOn);

	// A second walk gives the same objects the same ids.
	cookie = 0;
	ASSERT_EQ(get_next_image_info(getpid(), &cookie, &info), B_OK);
	EXPECT_EQ(info.id, programId);
	EXPECT_EQ(get_next_image_info(getpid() + 1, &cookie, &info), B_BAD_TEAM_ID);
	// The program is listed and has a valid id, but it did not come from load_add_on and cannot be
	// unloaded.
	EXPECT_EQ(unload_add_on(programId), B_BAD_IMAGE_ID);
}

TEST_F(AddOn, OnceUnloadedItsIdIsRefused)
{
	ASSERT_EQ(unload_add_on(fImage), B_OK);
	void* address = nullptr;
	EXPECT_EQ(get_image_symbol(fImage, "kernel_test_answer", B_SYMBOL_TYPE_TEXT, &address),
		B_BAD_IMAGE_ID);
	image_info info;
	EXPECT_EQ(get_image_info(fImage, &info), B_BAD_IMAGE_ID);
	EXPECT_EQ(unload_add_on(fImage), B_BAD_IMAGE_ID);
	// Without this, TearDown would unload the dead id again and report a failure.
	fImage = -1;
}

TEST(Image, ABareNameIsLookedForOnTheLibraryPath)
{
	// The name has no slash, so the dynamic loader searches its library path instead of opening a
	// file in the current directory.
	image_id image = load_add_on("libm.so.6");
	ASSERT_GT(image, 0);
	void* cosine = nullptr;
	EXPECT_EQ(get_image_symbol(image, "cos", B_SYMBOL_TYPE_TEXT, &cosine), B_OK);
	EXPECT_EQ(unload_add_on(image), B_OK);
}

TEST(Image, LoadFailuresAreNegativeAndSayWhy)
{
	std::string directory = testing::TempDir();
	std::string text = directory + "/not-an-add-on.so";
	// The temporary stream is destroyed at the end of this statement, which flushes and closes the
	// file before it is loaded below.
	std::ofstream(text) << "plain text\n";

	struct Case {
		const char* name;
		std::string path;
		status_t expected;
	};
	const Case cases[] = {
		{"missing file", directory + "/no-such-add-on.so", B_ENTRY_NOT_FOUND},
		{"missing bare name", "libno-such-add-on-anywhere.so", B_ENTRY_NOT_FOUND},
		{"directory", directory, B_IS_A_DIRECTORY},
		{"not a shared object", text, B_NOT_AN_EXECUTABLE},
	};
	for (const Case& c : cases)
		EXPECT_EQ(load_add_on(c.path.c_str()), c.expected) << c.name;
	EXPECT_EQ(load_add_on(nullptr), B_BAD_VALUE);
	EXPECT_EQ(load_add_on(""), B_BAD_VALUE);
	unlink(text.c_str());
}

TEST(Image, UnknownIdsAreRefused)
{
	image_info info;
	void* address = nullptr;
	// Real ids are positive, which rules out 0 and -1; INT32_MAX is an id that nothing in this
	// test has loaded.
	for (image_id id : {0, -1, INT32_MAX}) {
		EXPECT_EQ(get_image_info(id, &info), B_BAD_IMAGE_ID);
		EXPECT_EQ(unload_add_on(id), B_BAD_IMAGE_ID);
		EXPECT_EQ(get_image_symbol(id, "cos", B_SYMBOL_TYPE_ANY, &address), B_BAD_IMAGE_ID);
	}
	// A null address is a bad argument, unlike an address that belongs to no add-on, which gives
	// B_BAD_IMAGE_ID.
	EXPECT_EQ(find_image_by_address(nullptr), B_BAD_VALUE);
}

} // namespace
