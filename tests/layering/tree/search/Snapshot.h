#pragma once
#include "volume/UndelDLL.h"
#include "volume/ExtVolume.h"
#include "../mainwindow/Window.h"
