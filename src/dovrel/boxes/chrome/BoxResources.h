#pragma once
// The box chrome's images (":/dovrel/resource/grid/..."), compiled into the
// library; registered on first use.
void initBoxResources();
