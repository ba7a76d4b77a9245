// A shown window on the headless display, with eyes in it whose watchers the
// test stops so that it can run their ticks by hand, and the frame that the
// renderer draws for given angles to compare the window's pixels with.
#ifndef VISTREL_TESTS_EYE_FIXTURE_H
#define VISTREL_TESTS_EYE_FIXTURE_H

#include "Eventually.h"
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "OS.h"
#include "ReferenceEye.h"
#include "TMy3d.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class EyeWindowTest : public HeadlessAppTest {
protected:
	// Where the window's content starts on the screen.
	static constexpr float kLeft = 100;
	static constexpr float kTop = 100;

	void SetUp() override;
	void TearDown() override;

	// Adds an eye at the window point with a 100 × 100 canvas, its watcher
	// stopped; the window is shown the first time.
	TMy3d* AddEye(float x, float y, bool main);
	// One tick of the eye, run on the test's thread.
	static void Tick(TMy3d* eye, int count = 1);
	// Returns once the window's thread has handled everything posted to it
	// so far (the drawing that showing the window or adding a view asks
	// for among it).
	void SyncWithWindow();
	// The eye's 100 × 100 pixels in the window.
	std::vector<uint32> EyePixels(TMy3d* eye);
	// Paints the eye's area in the window, so that a later frame shows.
	void Scribble(TMy3d* eye, rgb_color color);

	BWindow* fWindow = nullptr;
	class SyncHandler;
	SyncHandler* fSync = nullptr;
};

#endif
