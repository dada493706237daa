#include "editor/EditorLayout.h"

namespace
{
constexpr int margin = 20;
constexpr int labelColumnWidth = 100;
constexpr int enabledButtonWidth = 210;

constexpr int titleHeight = 36;
constexpr int captionHeight = 26;
constexpr int gapBelowCaption = 12;
constexpr int deviceRowHeight = 30;
constexpr int gapBelowDeviceRow = 8;
constexpr int gainRowHeight = 32;
constexpr int enabledRowHeight = 36;
constexpr int statusHeight = 28;
constexpr int countersHeight = 25;
} // namespace

EditorLayout computeEditorLayout (int width, int height)
{
    // reduced() clamps the free width and height at 0, so a tiny window gives empty rows.
    auto area = juce::Rectangle<int> (0, 0, width, height).reduced (margin);

    // removeFromTop and removeFromLeft take at most what is left, which is what starves the
    // last rows of a low window and the right-hand controls of a narrow one.
    EditorLayout layout;
    layout.titleLabel = area.removeFromTop (titleHeight);
    layout.captionLabel = area.removeFromTop (captionHeight);
    area.removeFromTop (gapBelowCaption);

    auto deviceRow = area.removeFromTop (deviceRowHeight);
    layout.deviceLabel = deviceRow.removeFromLeft (labelColumnWidth);
    layout.deviceBox = deviceRow;
    area.removeFromTop (gapBelowDeviceRow);

    auto gainRow = area.removeFromTop (gainRowHeight);
    layout.gainLabel = gainRow.removeFromLeft (labelColumnWidth);
    layout.gainSlider = gainRow;

    layout.enabledButton = area.removeFromTop (enabledRowHeight).removeFromLeft (enabledButtonWidth);
    layout.statusLabel = area.removeFromTop (statusHeight);
    layout.countersLabel = area.removeFromTop (countersHeight);
    return layout;
}
