/*
 * Puts PREFSCTL in front of the caller's arguments and runs it as a child process, handing over
 * input before the start when there is some.
 */
#include "Prefsctl.h"

#include <utility>

ChildResult
Prefsctl(std::vector<std::string> args, std::vector<std::string> environment)
{
	args.insert(args.begin(), PREFSCTL);
	return ChildProcess::Run(std::move(args), std::move(environment));
}

ChildResult
PrefsctlWithInput(std::vector<std::string> args, const std::string& input)
{
	args.insert(args.begin(), PREFSCTL);
	ChildProcess prefsctl(std::move(args));
	prefsctl.SetInput(input);
	// A child that did not start has nothing to wait for, so the caller gets a default
	// ChildResult.
	if (!prefsctl.Start())
		return ChildResult();
	return prefsctl.Wait(ChildProcess::kRunTimeoutMs);
}
