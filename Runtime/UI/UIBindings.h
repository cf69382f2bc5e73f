#pragma once
// The internal calls of Canvas, CanvasGroup, CanvasRenderer and
// RectTransformUtility.
void RegisterUIInternalCalls();
