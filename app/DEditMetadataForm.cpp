/*
 * Constructs the form with its page label and tabs pointers null.
 */
#include "app/DEditMetadataForm.h"

DEditMetadataForm::DEditMetadataForm() : pageLabel(nullptr), tabs(nullptr) {}
