/*
 * Latches m_bShown before the modal box, so reports arriving meanwhile return early.
 */
#include "app/unknown_chunk_box.h"

#include "platform/core/message_box.h"

void CUnknownChunkBox::OnUnknownChunkType(WORD)
{
    if (m_bShown)
        return;
    m_bShown = TRUE;
    MessageBoxA(nullptr, "Unknown chunk type", "Kovalin", MB_OK);
}
