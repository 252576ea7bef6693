// The one recorder of message boxes for every test: answers each box with OK and keeps what it
// was asked, while it lives.
#pragma once

#include <string>
#include <vector>

#include "platform/core/message_box.h"

namespace testsupport {

struct RecordedBox {
    std::string text;
    std::string caption;
    UINT type;
};

class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        m_previous = AfxSetMessageBoxService([this](HWND, LPCSTR text, LPCSTR caption, UINT type) {
            boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", type});
            return IDOK;
        });
    }
    ~MessageBoxRecorder() { AfxSetMessageBoxService(m_previous); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<RecordedBox> boxes;

private:
    MessageBoxService m_previous;
};

}  // namespace testsupport
