// The gaze angle on both precision paths, compared bit for bit.
#include "Gaze.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

namespace {

uint32_t
bits(float value)
{
	uint32_t word;
	memcpy(&word, &value, sizeof(word));
	return word;
}

struct GazeCase {
	long double offset;
	float vertical;
	float horizontal;
};

// Offsets above (negative) and below (positive) the centre, on it, near the
// limit and beyond the reach. The expected values are the exact floats.
const GazeCase kGazeCases[] = {
	{0.0L, 0.0f, 0.0f},
	{-0.5L, 0x1.47ae1ap-10f, 0x1.47ae1ep-10f},
	{0.5L, -0x1.47ae1ap-10f, -0x1.47ae1ep-10f},
	{-1.0L, 0x1.47ae2ap-9f, 0x1.47ae3cp-9f},
	{100.0L, -0x1.02be9cp-2f, -0x1.02be94p-2f},
	{-200.0L, 0x1.0c1524p-1f, 0x1.0c1522p-1f},
	{200.0L, -0x1.0c1524p-1f, -0x1.0c1522p-1f},
	{300.0L, -0x1.b23532p-1f, -0x1.b23532p-1f},
	{-369.5L, 0x1.2d819cp+0f, 0x1.2d819cp+0f},
	{369.5L, -0x1.2d819cp+0f, -0x1.2d819cp+0f},
	{-370.0L, kGazeLimit, kGazeLimit},
	{370.0L, -kGazeLimit, -kGazeLimit},
	{399.5L, -kGazeLimit, -kGazeLimit},
	{-400.0L, kGazeLimit, kGazeLimit},
	{400.0L, -kGazeLimit, -kGazeLimit},
	{401.0L, -kGazeLimit, -kGazeLimit},
	{-1000.0L, kGazeLimit, kGazeLimit},
	{1e9L, -kGazeLimit, -kGazeLimit},
	{-INFINITY, kGazeLimit, kGazeLimit},
};

class GazeTable : public testing::TestWithParam<GazeCase> {};

TEST_P(GazeTable, GivesTheExactFloatOnBothPaths)
{
	const GazeCase& c = GetParam();
	EXPECT_EQ(bits(gaze_angle_vertical(c.offset)), bits(c.vertical))
		<< "vertical " << (double)c.offset << " gave " << gaze_angle_vertical(c.offset);
	EXPECT_EQ(bits(gaze_angle_horizontal(c.offset)), bits(c.horizontal))
		<< "horizontal " << (double)c.offset << " gave " << gaze_angle_horizontal(c.offset);
}

INSTANTIATE_TEST_SUITE_P(Offsets, GazeTable, testing::ValuesIn(kGazeCases));

TEST(Gaze, TwoHundredPixelsDifferInTheLastBitBetweenThePaths)
{
	EXPECT_EQ(gaze_angle_vertical(-200.0L), 0.52359879f);
	EXPECT_EQ(gaze_angle_horizontal(-200.0L), 0.52359873f);
	EXPECT_NE(gaze_angle_vertical(-200.0L), gaze_angle_horizontal(-200.0L));
}

TEST(Gaze, NamedValuesMatchTheirDecimalForms)
{
	EXPECT_EQ(gaze_angle_vertical(-369.5L), 1.1777589f);
	EXPECT_EQ(gaze_angle_vertical(-370.0L), 1.1780972f);
	EXPECT_EQ(gaze_angle_horizontal(-200.0L) * -1.0f, gaze_angle_horizontal(200.0L));
	EXPECT_FLOAT_EQ(gaze_angle_vertical(-200.0L), (float)M_PI / 6);
}

TEST(Gaze, IsTheArcSineOfTheOffsetOverFourHundredBelowTheLimit)
{
	// The horizontal path loses bits of k to the float, which shows most in
	// small angles; every whole and half pixel stays within 2.5e-6.
	for (int halves = -739; halves <= 739; halves++) {
		long double d = halves * 0.5L;
		double expected = -asin((double)d / 400.0);
		EXPECT_NEAR(gaze_angle_vertical(d), expected, 1e-7) << (double)d;
		EXPECT_NEAR(gaze_angle_horizontal(d), expected, 2.5e-6) << (double)d;
	}
}

TEST(Gaze, NeverLeavesTheLimitsNorGivesANumberThatIsNot)
{
	// Offsets so small that k rounds next to 160000 are where q can come
	// out a last bit above 1.
	const long double offsets[] = {1e-7L, -1.2e-7L, 1e-12L, 3e-8L, 0x1p-23L, -0x1p-24L};
	for (long double d : offsets) {
		float v = gaze_angle_vertical(d);
		float h = gaze_angle_horizontal(d);
		EXPECT_FALSE(isnan(v)) << (double)d;
		EXPECT_FALSE(isnan(h)) << (double)d;
		EXPECT_LE(fabsf(v), 1e-6f);
		EXPECT_LE(fabsf(h), 1e-6f);
	}
	for (int d = -2000; d <= 2000; d++) {
		EXPECT_LE(fabsf(gaze_angle_vertical(d * 0.5L)), kGazeLimit);
		EXPECT_LE(fabsf(gaze_angle_horizontal(d * 0.5L)), kGazeLimit);
	}
}

}
