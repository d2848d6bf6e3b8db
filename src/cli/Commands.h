#pragma once

class TGlobal_Library;
struct Options;

// The tool's commands, one file each. Each checks its options before it connects; refusals throw Refusal,
// usage errors UsageError, database failures DatabaseError. The result is the exit code.
int planilha(Options &o, TGlobal_Library &lib);
int aplicar(Options &o, TGlobal_Library &lib);
int desfazer(Options &o, TGlobal_Library &lib);
int recalcularFilhas(Options &o, TGlobal_Library &lib);
int historico(Options &o, TGlobal_Library &lib);
