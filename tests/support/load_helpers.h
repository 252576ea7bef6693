// Loading fixtures in tests: bytes through CMemFile and CArchive, and a recorder of the
// message boxes shown meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flic/flic_file.h"
#include "platform/core/message_box.h"
#include "tests/support/flic_writer.h"

namespace testflic {

struct ShownMessage {
    std::string text;
    std::string caption;
    UINT type;
};

// Records every message box while it lives, and answers IDOK.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<ShownMessage> messages;

private:
    MessageBoxService m_previous;
};

// Reads the bytes into the file object as Load would, through a 4096-byte archive.
void LoadBytes(CFlicFile& flic, const Bytes& bytes);

// The message of the platform exception that loading the bytes raises, or "" if it loads.
std::string LoadFailure(CFlicFile& flic, const Bytes& bytes);

}  // namespace testflic
