// Resource identifiers of Kovalin.
#pragma once

#include "platform/ui/constants.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr UINT IDD_VIEWER_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDM_ABOUTBOX = 0x0010;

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
