#pragma once

constexpr int kUITextLines = 154;

bool UITextLoad();
// The string of line n; an empty text outside 0..153 or before loading.
const char* UITextGet(int n);
void UITextFree();
