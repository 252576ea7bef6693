// Resource identifiers of Kovalin.
#pragma once

#include "platform/ui/constants.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr UINT IDD_VIEWER_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
// The playback and zoom commands of the system menu, after About; each has its string, whose
// text after a tab names its key.
inline constexpr UINT IDM_PAUSE = 0x0020;
inline constexpr UINT IDM_STEPFORWARD = 0x0030;
inline constexpr UINT IDM_STEPBACK = 0x0040;
inline constexpr UINT IDM_FASTER = 0x0050;
inline constexpr UINT IDM_SLOWER = 0x0060;
inline constexpr UINT IDM_ZOOMIN = 0x0070;
inline constexpr UINT IDM_ZOOMOUT = 0x0080;
inline constexpr UINT IDM_ZOOMRESET = 0x0090;
inline constexpr UINT IDM_OPENANOTHER = 0x00A0;
inline constexpr UINT IDM_RELOAD = 0x00B0;
inline constexpr UINT IDS_PAUSE = 103;
inline constexpr UINT IDS_STEPFORWARD = 104;
inline constexpr UINT IDS_STEPBACK = 105;
inline constexpr UINT IDS_FASTER = 106;
inline constexpr UINT IDS_SLOWER = 107;
inline constexpr UINT IDS_ZOOMIN = 108;
inline constexpr UINT IDS_ZOOMOUT = 109;
inline constexpr UINT IDS_ZOOMRESET = 110;
inline constexpr UINT IDS_OPENANOTHER = 111;
inline constexpr UINT IDS_RELOAD = 112;

inline constexpr int IDC_OPEN = 1000;
// 1001 is not used.
inline constexpr int IDC_N = 1002;
inline constexpr int IDC_NE = 1003;
inline constexpr int IDC_E = 1004;
inline constexpr int IDC_SE = 1005;
inline constexpr int IDC_S = 1006;
inline constexpr int IDC_SW = 1007;
inline constexpr int IDC_W = 1008;
inline constexpr int IDC_NW = 1009;
