#include "sheet/sheet_preload.h"

#include <utility>

CSheetPreload::CSheetPreload(CString strPath) : m_strPath(std::move(strPath))
{
    // Only the thread's own members are touched until Take joins it; the sheet's bitmap is made
    // on the taker's thread, as the graphics objects belong to it.
    m_thread = std::thread([this] {
        try {
            m_flic.Load(m_strPath, &m_recorder);
            m_bLoaded = true;
            m_pixels = CSpriteSheet::MakePixels(&m_flic);
        } catch (...) {
            m_error = std::current_exception();
        }
    });
}

CSheetPreload::~CSheetPreload()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CSheetPreload::Take(CFlicFile& flic, CSpriteSheet& sheet, CFlicLoadReporter* pReporter)
{
    if (m_thread.joinable())
        m_thread.join();
    if (pReporter != nullptr) {
        for (const WORD type : m_recorder.m_types)
            pReporter->OnUnknownChunkType(type);
    }
    m_recorder.m_types.clear();
    if (m_bLoaded)
        flic = std::move(m_flic);
    m_bLoaded = false;
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    sheet.TakePixels(std::move(m_pixels));
}
