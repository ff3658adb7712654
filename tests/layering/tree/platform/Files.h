#pragma once
#include <vector>
#include "platform/WinTypes.h"
