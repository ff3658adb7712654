#include "criteria/SearchForm.h"
#include "scripting/engine/Run.h"
#include "MainWindow.h"
