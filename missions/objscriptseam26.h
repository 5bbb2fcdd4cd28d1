#pragma once
// Object scripts. (Seam: the object-script work replaces this; an OBJECT
// statement is skipped up to the next statement.)
struct TokenList;

int GenerateObjScriptFromTokens(TokenList* list);
