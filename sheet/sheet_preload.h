// CSheetPreload: a file loaded and its sheet's words made on a thread of their own, while the
// program does something else first (the viewer: starting its window system and building its
// window); whoever opens the file then takes the animation and the sheet, as if loaded there.
#pragma once

#include <exception>
#include <thread>
#include <vector>

#include "flic/flic_file.h"
#include "platform/core/string.h"
#include "sheet/sprite_sheet.h"

class CSheetPreload {
public:
    // Starts loading the file at the path.
    explicit CSheetPreload(CString strPath);
    // Waits for the loading when nobody took it.
    ~CSheetPreload();
    CSheetPreload(const CSheetPreload&) = delete;
    CSheetPreload& operator=(const CSheetPreload&) = delete;

    const CString& GetPath() const { return m_strPath; }

    // Waits for the loading, tells pReporter (null: nobody) what the load told, then, as Load
    // then Build would have left them, hands the animation to flic and the sheet to sheet; the
    // exception of a load or a build that failed is raised instead, once the animation loaded
    // is handed over. Once only.
    void Take(CFlicFile& flic, CSpriteSheet& sheet, CFlicLoadReporter* pReporter);

private:
    // What the load told, kept to be told on the taker's thread.
    class CRecorder : public CFlicLoadReporter {
    public:
        void OnUnknownChunkType(WORD type) override { m_types.push_back(type); }
        std::vector<WORD> m_types;
    };

    CString m_strPath;
    CFlicFile m_flic;
    CSpriteSheetPixels m_pixels;
    CRecorder m_recorder;
    bool m_bLoaded = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};
