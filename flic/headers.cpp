#include "flic/flic_file.h"

// Headers read their fields in file order, each with its width, and check nothing; nothing in
// the program writes them.
void CChunkHeader::Serialize(CArchive& ar)
{
    ar >> size >> type;
}

void CFrameHeader::Serialize(CArchive& ar)
{
    ar >> size >> type >> chunks;
    ar.ReadExact(reserved, sizeof reserved);
}

void CFlicHeader::Serialize(CArchive& ar)
{
    ar >> size >> type >> frames >> width >> height >> depth >> flags >> speed >> reserved1;
    ar >> created >> creator >> updated >> updater >> aspect_dx >> aspect_dy >> ext_flags;
    ar >> keyframes >> totalframes >> req_memory >> max_regions >> transp_num;
    ar.ReadExact(reserved2, sizeof reserved2);
    ar >> oframe1 >> oframe2;
    ar.ReadExact(reserved3, sizeof reserved3);
    ar >> rows >> lastColumn;
    ar.ReadExact(reserved4, sizeof reserved4);
}
