#pragma once
// The title of the main panel. While the simulated bench serves VISA and the
// carrier library, the title says so, so that nobody takes a simulated
// measurement for a real one.

// Sets MP's title to text, marked when the bench is simulated.
void setMainTitle(const char* text);
