// What one Load carries to the decoders: the file's name and picture size, the budget and the
// reporter. It exists for the length of the load; nothing of it stays in the loaded animation.
#pragma once

#include <bitset>

#include "flic/flic_file.h"

struct CFlicLoadContext {
    CFlicLoadContext(const CString& strPath, CFlicLoadReporter* pReporter) : path(strPath), m_pReporter(pReporter) {}

    // Tells the reporter of a chunk type no decoder draws, once per type and load: a file of many
    // such chunks would otherwise ask once for each.
    void ReportUnknownType(WORD type);
    // Tells the reporter that grid frame k is whole.
    void ReportGridFrame(const CFlicFile& flic, LONGLONG k)
    {
        if (m_pReporter != nullptr)
            m_pReporter->OnGridFrameLoaded(flic, k);
    }
    // Takes nBytes of whole-picture work, or raises the format exception that says the file
    // redraws its pictures far more often than any file does.
    void SpendPicturePasses(LONGLONG nBytes);

    const CString path;  // names the file in messages
    LONG width = 0;      // the picture every frame has
    LONG height = 0;
    CFlicLoadBudget budget;

private:
    CFlicLoadReporter* const m_pReporter;  // not owned; may be null
    std::bitset<65536> m_reportedTypes;
};

// Decodes the payload of a grid frame's chunk, whose header has been read, into frame, drawing on
// prev (its previous frame); a type no decoder draws is reported. The archive stops wherever the payload's data ends; the caller
// moves on to the end the header declares.
void DecodeGridChunk(CArchive& ar, CFlicLoadContext& context, const CChunkHeader& header, CFlicFrame& frame,
                     const CFlicFrame& prev);

// Decodes the body of an ordinary file's frame record (its chunks, nBytes in all) into frame,
// which has read its header, drawing on prev. Returns whether every chunk the frame counts lay
// whole in the bytes.
bool DecodeOrdinaryFrame(CFlicLoadContext& context, CFlicFrame& frame, const CFlicFrame& prev, const BYTE* pData,
                         std::size_t nBytes);
