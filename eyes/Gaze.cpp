#include "Gaze.h"

#include <math.h>

namespace {

// Radius of the sphere on which the pointer is taken to lie, squared.
constexpr long double kReachSquared = 160000.0L;

// acos(q) as atan2(sqrt(1 − q²), q) in extended precision, rounded first to
// double and then to float, and limited to 3π/8. q never exceeds 1 in exact
// arithmetic; a last-bit excess from rounding is cut back to 1 so that the
// square root stays defined.
float
turn_for_cosine(long double q)
{
	if (q > 1.0L)
		q = 1.0L;
	double angle = (double)atan2l(sqrtl(1.0L - q * q), q);
	float turn = (float)angle;
	if (turn > kGazeLimitBound)
		turn = kGazeLimit;
	return turn;
}

// A pointer at the reach or beyond gets a right angle, which the limit then
// cuts back to 3π/8.
float
turn_beyond_reach()
{
	float turn = (float)M_PI_2;
	if (turn > kGazeLimitBound)
		turn = kGazeLimit;
	return turn;
}

float
signed_turn(float turn, long double offset)
{
	return offset > 0 ? turn * -1.0f : turn;
}

}

float
gaze_angle_vertical(long double offset)
{
	long double squared = offset * offset;
	if (squared >= kReachSquared)
		return signed_turn(turn_beyond_reach(), offset);
	long double k = kReachSquared - squared;
	long double q = k / sqrtl(k * kReachSquared);
	return signed_turn(turn_for_cosine(q), offset);
}

float
gaze_angle_horizontal(long double offset)
{
	long double squared = offset * offset;
	if (squared >= kReachSquared)
		return signed_turn(turn_beyond_reach(), offset);
	float k = (float)(kReachSquared - squared);
	double product = (double)k * 160000.0;
	float root = (float)sqrtl(product);
	long double q = (long double)k / root;
	return signed_turn(turn_for_cosine(q), offset);
}
