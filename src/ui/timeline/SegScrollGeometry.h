#pragma once

// The arithmetic of the slim horizontal scrollbar (under the segment chips
// and along the timeline), free of widgets. Lengths are in points.
struct SegScrollGeometry {
    double thumbLength = 0;
    // How far the thumb can move: the track less the thumb, never negative.
    double travel = 0;
    // How far the content can scroll: content less viewport, never negative.
    double maxOffset = 0;
    // Where the offset puts the thumb, 0...1.
    double position = 0;

    // The scrollbar shows itself, and takes the mouse, only when there is
    // more than one point to scroll.
    bool shown() const { return maxOffset > 1; }
    // The thumb's leading edge for a position 0...1.
    double thumbStart(double progress) const { return travel * progress; }
};

// `trackWidth` is the scrollbar's own width. The thumb is the viewport's share
// of the track but never shorter than 36 points, nor longer than the track.
SegScrollGeometry segScrollGeometry(double trackWidth, double contentWidth, double viewportWidth, double offset);

// One drag step: the thumb moves by the pointer's distance from where the
// press landed, so a press never jumps. The divisor is at least 1, so a
// track no longer than its thumb does not divide by zero.
double scrollDragProgress(double startProgress, double startPos, double pos, double trackLength,
                          double thumbLength);

// The offset a drag to `progress` scrolls to: the last viewport at 1.
double scrollOffsetForProgress(double progress, double maxOffset);
