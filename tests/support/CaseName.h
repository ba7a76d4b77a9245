// Test names for tables of cases: each case's own name, in the characters a
// test name may hold.
#ifndef VISTREL_TESTS_CASE_NAME_H
#define VISTREL_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

template<typename Case>
std::string
case_name(const testing::TestParamInfo<Case>& info)
{
	std::string name = info.param.name;
	for (char& c : name)
		if (!isalnum((unsigned char)c))
			c = '_';
	return name;
}

#endif
