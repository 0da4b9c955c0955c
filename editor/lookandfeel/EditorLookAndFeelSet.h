#pragma once

/**
    The look-and-feel objects, typefaces and background image that every editor
    and panel of one processor borrows. The processor owns it and reads nothing
    from it.
*/
class EditorLookAndFeelSet
{
public:
    EditorLookAndFeelSet() = default;
};
