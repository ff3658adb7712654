#pragma once
// The help file's topic numbers of the windows and boxes.

namespace trawlex {

inline constexpr int HelpContextNone = 0;
inline constexpr int HelpContextWarning = 1; // every warning box of the main window
inline constexpr int HelpContextAbout = 200;
inline constexpr int HelpContextMain = 250;
inline constexpr int HelpContextColumns = 330;
inline constexpr int HelpContextSavedSearch = 360;
inline constexpr int HelpContextFileKinds = 360;
inline constexpr int HelpContextStatistics = 340;
inline constexpr int HelpContextExport = 350;

// The search window: one topic in the easy layout, one per page in the expert layout.
inline constexpr int HelpContextSearchEasy = 260;
inline constexpr int HelpContextSearchMain = 270;
inline constexpr int HelpContextSearchSize = 290;
inline constexpr int HelpContextSearchDate = 300;
inline constexpr int HelpContextSearchAttributes = 310;
inline constexpr int HelpContextSearchMisc = 320;
inline constexpr int HelpContextSearchColumns = 330;
inline constexpr int HelpContextSearchScript = 211320;
// The regular-expression help link "(?)".
inline constexpr int HelpContextRegExHelp = 390;

} // namespace trawlex
