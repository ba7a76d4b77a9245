// The flagged load when an external add-on serves the store: without flags
// it is the add-on's plain load; with flags, which no add-on offers, it is
// refused and hands out nothing.
#include "ChildProcess.h"
#include "TemporaryHome.h"

#include <SupportDefs.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The add-on's entry point calls, without its notes on how it was bound.
std::vector<std::string>
ReadCalls(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);) {
		if (line.find(":own-calls-") == std::string::npos)
			lines.push_back(line);
	}
	return lines;
}

// The status codes as the driver prints them.
std::string
Line(const char* what, status_t status, const char* handedOut)
{
	return std::string(what) + " " + std::to_string((int)status) + " " + handedOut + "\n";
}

TEST(LoadEtcForward, FlagsGoToNoAddOnAndThePlainLoadGoesToIt)
{
	TemporaryHome settings;
	std::string log = settings.Root() + "/addon.log";
	std::string addOn = fs::path(PREFS_LOADETC_DRIVER).parent_path().string() + "/addon-full";
	ChildResult run = ChildProcess::Run({PREFS_LOADETC_DRIVER},
		{"PREFS_ADDON_LOG=" + log, "LD_LIBRARY_PATH=" + addOn, "LIBRARY_PATH"});
	ASSERT_EQ(run.exitCode, 0) << run.err;
	EXPECT_EQ(run.out,
		"init 0\n" + Line("plain", B_OK, "set") + Line("damaged", B_UNSUPPORTED, "none")
			+ Line("existing", B_UNSUPPORTED, "none") + "forwarding yes\n");
	EXPECT_EQ(ReadCalls(log), (std::vector<std::string>{"full:PREFInit", "full:PREFLoadSet"}));
}

TEST(LoadEtcForward, WithoutAnAddOnTheFlagsWork)
{
	TemporaryHome settings;
	ChildResult run = ChildProcess::Run({PREFS_LOADETC_DRIVER},
		{"LD_LIBRARY_PATH", "LIBRARY_PATH"});
	ASSERT_EQ(run.exitCode, 0) << run.err;
	EXPECT_EQ(run.out,
		"init 0\n" + Line("plain", B_OK, "set") + Line("damaged", B_OK, "set")
			+ Line("existing", B_OK, "set") + "forwarding no\n");
}

} // namespace
