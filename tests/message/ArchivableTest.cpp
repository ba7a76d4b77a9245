// Archiving: validate_instantiation, the registry of archivable classes,
// instantiate_object with its reasons, and the image loader hook.
#include "Archivable.h"
#include "Message.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Archive() stores fValue under "value" and the message constructor reads it back, which is how
// the tests recognise a restored object.
class Sample : public BArchivable {
public:
	explicit Sample(int32 value)
		: fValue(value)
	{
	}
	explicit Sample(BMessage* from)
		: BArchivable(from)
	{
		from->FindInt32("value", &fValue);
	}

	status_t Archive(BMessage* into, bool deep = true) const override
	{
		BArchivable::Archive(into, deep);
		// BArchivable::Archive() writes nothing itself, as BaseArchiveWritesNothing checks, so the
		// class name has to be added here or instantiate_object() could not find Instantiate().
		into->AddString("class", "Sample");
		into->AddInt32("value", fValue);
		return B_OK;
	}

	// Gives null for an archive that does not name "Sample"; otherwise the caller owns the new
	// object.
	static BArchivable* Instantiate(BMessage* from)
	{
		if (!validate_instantiation(from, "Sample"))
			return nullptr;
		return new Sample(from);
	}

	int32 fValue = 0;
};

// Has no Archive() of its own, so an object of this class would write "Sample" alone; the tests
// name it through ArchiveOf() instead.
class DerivedSample : public Sample {
public:
	explicit DerivedSample(BMessage* from)
		: Sample(from)
	{
	}

	static BArchivable* Instantiate(BMessage* from)
	{
		if (!validate_instantiation(from, "DerivedSample"))
			return nullptr;
		return new DerivedSample(from);
	}
};

// Registered but refusing every archive, to tell a refusal apart from an unknown class name in the
// error text.
class Refusing : public BArchivable {
public:
	static BArchivable* Instantiate(BMessage*) { return nullptr; }
};

REGISTER_ARCHIVABLE_CLASS(Sample);
REGISTER_ARCHIVABLE_CLASS(DerivedSample);
REGISTER_ARCHIVABLE_CLASS(Refusing);

// Builds an archive by hand: one "class" item for each name in the given order, and a value of 17.
// An empty list leaves the message without a "class" field.
BMessage
ArchiveOf(std::vector<const char*> classes, const char* addOn = nullptr)
{
	BMessage archive(B_ARCHIVED_OBJECT);
	for (const char* name : classes)
		archive.AddString("class", name);
	if (addOn != nullptr)
		archive.AddString("add_on", addOn);
	archive.AddInt32("value", 17);
	return archive;
}

TEST(Archivable, BaseArchiveWritesNothing)
{
	BArchivable object;
	BMessage archive;
	EXPECT_EQ(object.Archive(&archive), B_OK);
	EXPECT_TRUE(archive.IsEmpty());
	EXPECT_EQ(BArchivable::Instantiate(&archive), nullptr);
}

TEST(Archivable, ValidateInstantiationLooksAtEveryClassItem)
{
	struct Case {
		std::vector<const char*> classes;
		const char* asked;
		bool valid;
	};
	// A name counts at either position, but must match whole and in case: "Samp" and "sample" both
	// fail.
	const Case cases[] = {
		{{"Sample"}, "Sample", true},
		{{"BView", "Sample"}, "BView", true},
		{{"BView", "Sample"}, "Sample", true},
		{{"BView", "Sample"}, "Samp", false},
		{{"Sample"}, "sample", false},
		{{}, "Sample", false},
	};
	for (const Case& c : cases) {
		BMessage archive = ArchiveOf(c.classes);
		EXPECT_EQ(validate_instantiation(&archive, c.asked), c.valid) << c.asked;
	}
	BMessage wrongType;
	wrongType.AddInt32("class", 5);
	EXPECT_FALSE(validate_instantiation(&wrongType, "Sample"));
	EXPECT_FALSE(validate_instantiation(nullptr, "Sample"));
	BMessage archive = ArchiveOf({"Sample"});
	EXPECT_FALSE(validate_instantiation(&archive, nullptr));
}

TEST(Archivable, ArchiveFlattenUnflattenInstantiate)
{
	Sample original(42);
	BMessage archive;
	ASSERT_EQ(original.Archive(&archive), B_OK);
	ssize_t size = archive.FlattenedSize();
	std::vector<char> flat((size_t)size);
	ASSERT_EQ(archive.Flatten(flat.data(), size), B_OK);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), size), B_OK);

	std::unique_ptr<BArchivable> object(instantiate_object(&back));
	ASSERT_NE(object, nullptr) << instantiation_error();
	Sample* sample = dynamic_cast<Sample*>(object.get());
	ASSERT_NE(sample, nullptr);
	EXPECT_EQ(sample->fValue, 42);
	EXPECT_STREQ(instantiation_error(), "");
}

TEST(Archivable, TheLastClassItemIsTriedFirst)
{
	BMessage derived = ArchiveOf({"Sample", "DerivedSample"});
	std::unique_ptr<BArchivable> object(instantiate_object(&derived));
	EXPECT_NE(dynamic_cast<DerivedSample*>(object.get()), nullptr);

	// A class that nobody registered falls back to the one before it.
	BMessage unknownLast = ArchiveOf({"Sample", "NotRegistered"});
	object.reset(instantiate_object(&unknownLast));
	ASSERT_NE(object, nullptr);
	// Rules out the derived class before the static_cast below; 17 is the value ArchiveOf() put
	// in.
	EXPECT_EQ(dynamic_cast<DerivedSample*>(object.get()), nullptr);
	EXPECT_EQ(static_cast<Sample*>(object.get())->fValue, 17);
}

TEST(Archivable, AnArchiveMayNameUpTo64ClassesAndOneThatNamesMoreIsRefusedWhole)
{
	for (int32 count : {B_ARCHIVE_MAX_CLASSES, B_ARCHIVE_MAX_CLASSES + 1}) {
		SCOPED_TRACE(count);
		// Sample comes last and is tried first, so 63 unknown names before it do no harm. With 64
		// of them it would still be the first one tried, so the null result must come from the
		// limit.
		std::vector<const char*> names(count - 1, "NotRegistered");
		names.push_back("Sample");
		BMessage archive = ArchiveOf(names);
		instantiation_usage usage;
		std::unique_ptr<BArchivable> object(instantiate_object(&archive, instantiation_budget(),
			&usage));
		if (count <= B_ARCHIVE_MAX_CLASSES) {
			EXPECT_NE(dynamic_cast<Sample*>(object.get()), nullptr) << instantiation_error();
			EXPECT_EQ(usage.status, B_OK);
		} else {
			EXPECT_EQ(object, nullptr);
			EXPECT_EQ(usage.status, B_BAD_DATA);
			EXPECT_EQ(std::string(instantiation_error()),
				"the archive is refused: it names 65 classes, more than the 64 an archive may "
				"name");
		}
	}
}

TEST(Archivable, FailuresSayWhy)
{
	struct Case {
		BMessage archive;
		const char* reason;
	};
	BMessage notStrings;
	notStrings.AddInt32("class", 1);
	// "Second" rather than "First" is reported, since the last class item is tried first. A
	// "class" field of numbers reads as a missing one, and the last case depends on no loader
	// being installed.
	Case cases[] = {
		{ArchiveOf({"Unknown"}), "no class named Unknown"},
		{ArchiveOf({"First", "Second"}), "no class named Second"},
		{ArchiveOf({}), "archive has no \"class\" field"},
		{notStrings, "archive has no \"class\" field"},
		{ArchiveOf({"Refusing"}), "Refusing::Instantiate refused the archive"},
		{ArchiveOf({"Unknown"}, "application/x-vnd.test-none"),
			"cannot load the image for signature application/x-vnd.test-none: "
			"no image loader is installed"},
	};
	for (Case& c : cases) {
		EXPECT_EQ(instantiate_object(&c.archive), nullptr);
		EXPECT_STREQ(instantiation_error(), c.reason);
	}
	EXPECT_EQ(instantiate_object(nullptr), nullptr);
	EXPECT_STRNE(instantiation_error(), "");
}

TEST(Archivable, UnregisteredClassesAreGone)
{
	instantiation_func func = &Sample::Instantiate;
	register_archivable_class("Temporary", func, (const void*)func);
	EXPECT_EQ(find_instantiation_func("Temporary"), func);
	unregister_archivable_class("Temporary", func);
	EXPECT_EQ(find_instantiation_func("Temporary"), nullptr);
	EXPECT_EQ(find_instantiation_func(nullptr), nullptr);
}

TEST(Archivable, ALaterRegistrationOfANameWinsUntilItGoes)
{
	instantiation_func mine = &DerivedSample::Instantiate;
	register_archivable_class("Sample", mine, (const void*)mine);
	EXPECT_EQ(find_instantiation_func("Sample"), mine);
	// The function is passed along with the name, and the earlier entry for "Sample" must survive.
	// Without this call later tests would get a DerivedSample for "Sample".
	unregister_archivable_class("Sample", mine);
	EXPECT_EQ(find_instantiation_func("Sample"), &Sample::Instantiate);
}

// The loader hook, standing in for the image loader of the replicant work:
// "loading" registers a class the way a loaded image's static initialiser
// would.
class AddOnLoader : public testing::Test {
protected:
	void TearDown() override
	{
		// The loader and the registry outlive a test. FailuresSayWhy, for one, expects that no
		// loader is installed, so each test here puts both back.
		set_add_on_loader(nullptr);
		unregister_archivable_class("LoadedLater", &InstantiateLoaded);
		sSignatures.clear();
	}

	static status_t RegisteringLoader(const char* signature)
	{
		sSignatures.push_back(signature);
		if (std::string(signature) != "application/x-vnd.test-known")
			return B_ENTRY_NOT_FOUND;
		register_archivable_class("LoadedLater", &InstantiateLoaded,
			(const void*)&InstantiateLoaded);
		return B_OK;
	}

	static BArchivable* InstantiateLoaded(BMessage* from)
	{
		if (!validate_instantiation(from, "LoadedLater"))
			return nullptr;
		return new Sample(from);
	}

	// Reports success without registering anything, which separates a missing class from a failed
	// load.
	static status_t LoaderThatLoadsNothing(const char* signature)
	{
		sSignatures.push_back(signature);
		return B_OK;
	}

	// Static because the loader is a plain function pointer without an object to store into;
	// TearDown() clears it between tests.
	static inline std::vector<std::string> sSignatures;
};

TEST_F(AddOnLoader, AnUnknownClassLoadsTheImageAndTriesAgain)
{
	set_add_on_loader(&RegisteringLoader);
	BMessage archive = ArchiveOf({"LoadedLater"}, "application/x-vnd.test-known");
	// The first lookup fails, the loader gets the "add_on" signature and registers the class, and
	// the second lookup finds it.
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	EXPECT_NE(object, nullptr) << instantiation_error();
	// One entry: the loader is called once, not once more for the second try.
	EXPECT_EQ(sSignatures, std::vector<std::string>{"application/x-vnd.test-known"});
}

TEST_F(AddOnLoader, AKnownClassNeedsNoImage)
{
	set_add_on_loader(&RegisteringLoader);
	BMessage archive = ArchiveOf({"Sample"}, "application/x-vnd.test-known");
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	EXPECT_NE(object, nullptr);
	// The registry is asked first, so an "add_on" field alone does not call the loader.
	EXPECT_TRUE(sSignatures.empty());
}

TEST_F(AddOnLoader, AnImageThatCannotBeLoadedIsReported)
{
	set_add_on_loader(&RegisteringLoader);
	BMessage archive = ArchiveOf({"LoadedLater"}, "application/x-vnd.test-missing");
	EXPECT_EQ(instantiate_object(&archive), nullptr);
	std::string reason = instantiation_error();
	// rfind() with position 0 looks at the start alone, so this asks whether the reason begins
	// with the text.
	EXPECT_EQ(reason.rfind("cannot load the image for signature "
						   "application/x-vnd.test-missing: ",
				  0),
		0u)
		<< reason;
	// A description of the failure has to follow the prefix; its wording is left open.
	EXPECT_GT(reason.size(),
		strlen("cannot load the image for signature "
			   "application/x-vnd.test-missing: "));
}

TEST_F(AddOnLoader, AnImageWithoutTheClassIsReported)
{
	set_add_on_loader(&LoaderThatLoadsNothing);
	BMessage archive = ArchiveOf({"LoadedLater"}, "application/x-vnd.test-empty");
	EXPECT_EQ(instantiate_object(&archive), nullptr);
	EXPECT_STREQ(instantiation_error(),
		"no class named LoadedLater in the image for signature application/x-vnd.test-empty");
}

TEST(ArchivableImage, UnloadingAnImageRemovesItsClasses)
{
	// The class must be unknown beforehand, or the lookup after dlopen() would prove nothing about
	// the image.
	ASSERT_EQ(find_instantiation_func("AddOnArchivable"), nullptr);
	// RTLD_LOCAL keeps the image's symbols out of other images' lookups, so the class is reached
	// through the registry.
	void* image = dlopen(MESSAGE_TEST_ADDON, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(image, nullptr) << dlerror();
	ASSERT_NE(find_instantiation_func("AddOnArchivable"), nullptr);
	BMessage archive = ArchiveOf({"AddOnArchivable"});
	BArchivable* object = instantiate_object(&archive);
	EXPECT_NE(object, nullptr) << instantiation_error();
	// The object's code lives in the image: it goes first.
	delete object;
	ASSERT_EQ(dlclose(image), 0);
	// An entry that stayed behind would point into code that is no longer mapped.
	EXPECT_EQ(find_instantiation_func("AddOnArchivable"), nullptr);
	EXPECT_EQ(instantiate_object(&archive), nullptr);
	EXPECT_STREQ(instantiation_error(), "no class named AddOnArchivable");
}

} // namespace
