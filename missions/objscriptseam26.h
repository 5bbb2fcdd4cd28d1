#pragma once
// Object scripts. (Seam: the object-script work replaces this; an OBJECT
// statement is skipped up to the next statement.)
struct TokenList;

int GenerateObjScriptFromTokens(TokenList* list);
struct SaveStream;
void FreeObjScripts();
// The object scripts' section of saved games; 1 on success.
int SaveObjScripts(SaveStream* stream);
int LoadObjScripts(SaveStream* stream);
