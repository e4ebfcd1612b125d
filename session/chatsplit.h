// The operator's screen during an EMSI chat: the caller's own chat program
// shows the talk on his side, so the node's screen is split in two halves
// by a divider row, the operator's text above it and the caller's below.
#pragma once

#include <memory>
#include <string_view>

#include "core/screen.h"

namespace orv {

class ChatSplitScreen {
public:
    // Saves and clears the local screen and draws the divider in the middle
    // of the rows used for output.
    void Open();
    // Gives the local screen back as it was before Open.
    void Close();
    bool IsOpen() const { return saved_ != nullptr; }

    // Scrolls a half whose output row has passed its last row up by one.
    void ScrollIfFull(bool fromOperator);
    // Writes text of one side in its half at that half's position: 14 for
    // the operator, 3 for the caller. CR ends the line; a backspace steps
    // back over the last character of the line.
    void Write(bool fromOperator, std::string_view text);

    int DividerRow() const { return divider_; }
    // The next output position of a half, 1-based.
    int Column(bool fromOperator) const { return Half(fromOperator).col; }
    int Row(bool fromOperator) const { return Half(fromOperator).row; }

private:
    struct Area {
        int top = 1, bottom = 1, col = 1, row = 1;
    };
    Area& Half(bool fromOperator) { return fromOperator ? upper_ : lower_; }
    const Area& Half(bool fromOperator) const { return fromOperator ? upper_ : lower_; }

    std::unique_ptr<SaveArrayType> saved_;
    int divider_ = 0;
    Area upper_, lower_;
};

// The split screen of this node's chat.
ChatSplitScreen& ChatSplit();

}  // namespace orv
