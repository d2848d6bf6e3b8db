{ A test host written as the business application is: Free Pascal in Delphi mode, the exports declared with
  Pascal types, the library loaded with LoadLibrary/GetProcedureAddress, and the language's default
  floating-point mask kept (invalid operation, division by zero and overflow unmasked).
  Usage: pascalhost <library> <stand-in database directory>
  Prints one line per case ("ok: ..." or "FALHA: ...") and exits with the number of failed cases. }
{$mode delphi}
program pascalhost;

uses
  SysUtils, dynlibs;

type
  TDBSyncXE = function(Reservado1, Reservado2: NativeInt; Params: PAnsiChar): LongInt; cdecl;
  TSetEmpresa = function(CodigoEmpresa: Double): LongInt; cdecl;
  TEx_F_PrecificacaoProdutos = function(Reservado: NativeInt; Modal: Boolean): LongInt; cdecl;
  TLibExit = function: LongInt; cdecl;
  TPrecificacaoLastError = function: PAnsiChar; cdecl;
  TPrecificacaoLastErrorW = function: PWideChar; cdecl;
  TPrecificacaoGetEmpresa = function(out Empresa: LongInt): LongInt; cdecl;
  TGMainContextIteration = function(Context: Pointer; MayBlock: LongBool): LongBool; cdecl;

var
  Biblioteca, Banco: AnsiString;
  Handle: TLibHandle = NilHandle;
  DBSyncXE: TDBSyncXE;
  SetEmpresa: TSetEmpresa;
  Ex_F_PrecificacaoProdutos: TEx_F_PrecificacaoProdutos;
  LibExit: TLibExit;
  PrecificacaoLastError: TPrecificacaoLastError;
  PrecificacaoLastErrorW: TPrecificacaoLastErrorW;
  PrecificacaoGetEmpresa: TPrecificacaoGetEmpresa;
  Falhas: Integer = 0;
  ControleX87: Word;
  ControleSSE: DWord;

procedure Caso(const Nome: string; Certo: Boolean; const Detalhe: string = '');
begin
  if Certo then
    WriteLn('ok: ', Nome)
  else
  begin
    WriteLn('FALHA: ', Nome, ' ', Detalhe);
    Inc(Falhas);
  end;
end;

{ The host's floating-point control words must be as they were after every call (the status flags are the
  host's business and are left out). }
procedure ConferirPontoFlutuante(const Depois: string);
begin
  Caso('estado de ponto flutuante do hospedeiro depois de ' + Depois,
       (Get8087CW = ControleX87) and ((GetMXCSR and $FFC0) = (ControleSSE and $FFC0)),
       Format('x87 %x -> %x, SSE %x -> %x', [ControleX87, Get8087CW, ControleSSE, GetMXCSR]));
end;

function Carregar: Boolean;
begin
  Handle := LoadLibrary(Biblioteca);
  Result := Handle <> NilHandle;
  if not Result then Exit;
  DBSyncXE := TDBSyncXE(GetProcedureAddress(Handle, 'DBSyncXE'));
  SetEmpresa := TSetEmpresa(GetProcedureAddress(Handle, 'SetEmpresa'));
  Ex_F_PrecificacaoProdutos := TEx_F_PrecificacaoProdutos(GetProcedureAddress(Handle, 'Ex_F_PrecificacaoProdutos'));
  LibExit := TLibExit(GetProcedureAddress(Handle, 'LibExit'));
  PrecificacaoLastError := TPrecificacaoLastError(GetProcedureAddress(Handle, 'PrecificacaoLastError'));
  PrecificacaoLastErrorW := TPrecificacaoLastErrorW(GetProcedureAddress(Handle, 'PrecificacaoLastErrorW'));
  PrecificacaoGetEmpresa := TPrecificacaoGetEmpresa(GetProcedureAddress(Handle, 'PrecificacaoGetEmpresa'));
  Result := Assigned(DBSyncXE) and Assigned(SetEmpresa) and Assigned(Ex_F_PrecificacaoProdutos) and Assigned(LibExit)
    and Assigned(PrecificacaoLastError) and Assigned(PrecificacaoLastErrorW) and Assigned(PrecificacaoGetEmpresa);
end;

{ The message as the library gives it (UTF-8 bytes, compared with this file's UTF-8 literals). }
function Erro: RawByteString;
begin
  Result := PrecificacaoLastError();
end;

{ The message as a Delphi host reads it natively (UTF-16) equals the UTF-8 one. }
procedure ConferirErroW(const Nome: string);
var
  Largo: UnicodeString;
begin
  Largo := PrecificacaoLastErrorW();
  Caso(Nome + ': mensagem em UTF-16 igual à UTF-8', (Largo <> '') and (Largo = UTF8Decode(PrecificacaoLastError())),
       UTF8Encode(Largo));
end;

{ Lets a non-modal form live for a while: the host's own loop dispatches GLib's default main context, as a
  GTK-based host does. }
procedure DespacharEventos(Milissegundos: Integer);
var
  GLib: TLibHandle;
  Iteracao: TGMainContextIteration;
  Fim: QWord;
begin
  GLib := LoadLibrary('libglib-2.0.so.0');
  Caso('GLib disponível para o laço do hospedeiro', GLib <> NilHandle);
  if GLib = NilHandle then Exit;
  Iteracao := TGMainContextIteration(GetProcedureAddress(GLib, 'g_main_context_iteration'));
  Fim := GetTickCount64 + QWord(Milissegundos);
  while GetTickCount64 < Fim do
  begin
    while Iteracao(nil, False) do ;
    Sleep(5);
  end;
  ConferirPontoFlutuante('o laço de eventos com o formulário aberto');
  UnloadLibrary(GLib);
end;

function Bits(Valor: QWord): Double;
begin
  Move(Valor, Result, SizeOf(Result));
end;

procedure Sessao(const Rodada: string);
var
  Bloco: AnsiString;
  Empresa: LongInt;
  MensagemNaN: RawByteString;
  i: Integer;
const
  Invalidos: array[0..4] of QWord = (
    $7FF8000000000000,  { NaN }
    $7FF4000000000000,  { signalling NaN }
    $7FF0000000000000,  { +inf }
    $FFF0000000000000,  { -inf }
    $7E37E43C8800759C); { 1e300 }
  NomesInvalidos: array[0..4] of string = ('NaN', 'NaN sinalizador', '+inf', '-inf', '1e300');
begin
  Caso(Rodada + ': carregar a biblioteca', Carregar, Biblioteca);
  if Handle = NilHandle then Exit;
  ConferirPontoFlutuante(Rodada + ' LoadLibrary');

  Caso(Rodada + ': bloco vazio recusado', DBSyncXE(0, 0, '') = 1);
  Caso(Rodada + ': bloco vazio com mensagem', Erro <> '', Erro);
  ConferirErroW(Rodada + ': bloco vazio');
  ConferirPontoFlutuante(Rodada + ' DBSyncXE vazio');
  Caso(Rodada + ': servidor errado recusado', DBSyncXE(0, 0, 'SERVER NAME=sqlite:/nao/existe'#13#10) = 1);
  Caso(Rodada + ': servidor errado nomeado', Pos('/nao/existe', Erro) > 0, Erro);
  ConferirPontoFlutuante(Rodada + ' DBSyncXE servidor errado');

  { The parameter block in the host's 8-bit code page (Windows-1252): $C9 is É. Lower-case keys. }
  Bloco := 'server name=sqlite:' + Banco + #13#10'USER NAME=JOS'#$C9#13#10'PASSWORD=x'#13#10'DEFAULT COMPANY=1'#13#10;
  Caso(Rodada + ': DBSyncXE conecta', DBSyncXE(0, 0, PAnsiChar(Bloco)) = 0, Erro);
  ConferirPontoFlutuante(Rodada + ' DBSyncXE');

  Caso(Rodada + ': SetEmpresa(1)', SetEmpresa(1) = 0, Erro);
  Empresa := -1;
  Caso(Rodada + ': empresa da sessão', (PrecificacaoGetEmpresa(Empresa) = 0) and (Empresa = 1), IntToStr(Empresa));
  ConferirPontoFlutuante(Rodada + ' SetEmpresa(1)');
  MensagemNaN := '';
  for i := Low(Invalidos) to High(Invalidos) do
  begin
    Caso(Rodada + ': SetEmpresa(' + NomesInvalidos[i] + ') recusado', SetEmpresa(Bits(Invalidos[i])) = 1);
    Caso(Rodada + ': SetEmpresa(' + NomesInvalidos[i] + ') explicado', Pos('código de empresa inválido', Erro) > 0, Erro);
    if i = 0 then MensagemNaN := Erro;
    if i = 1 then Caso(Rodada + ': NaN sinalizador com a mensagem do NaN', Erro = MensagemNaN, Erro);
    ConferirPontoFlutuante(Rodada + ' SetEmpresa(' + NomesInvalidos[i] + ')');
    Caso(Rodada + ': empresa mantida', (PrecificacaoGetEmpresa(Empresa) = 0) and (Empresa = 1), IntToStr(Empresa));
  end;

  Caso(Rodada + ': formulário não modal aberto', Ex_F_PrecificacaoProdutos(0, False) = 0, Erro);
  ConferirPontoFlutuante(Rodada + ' Ex_F_PrecificacaoProdutos');
  DespacharEventos(400);

  Caso(Rodada + ': LibExit', LibExit() = 0, Erro);
  ConferirPontoFlutuante(Rodada + ' LibExit');
  Caso(Rodada + ': chamada depois de LibExit recusada', SetEmpresa(1) = 1);
  Caso(Rodada + ': chamada depois de LibExit explicada', Pos('LibExit', Erro) > 0, Erro);
  Caso(Rodada + ': UnloadLibrary', UnloadLibrary(Handle));
  Handle := NilHandle;
  ConferirPontoFlutuante(Rodada + ' UnloadLibrary');
end;

begin
  if ParamCount < 2 then
  begin
    WriteLn('uso: pascalhost <biblioteca> <diretório do banco>');
    Halt(2);
  end;
  Biblioteca := ParamStr(1);
  Banco := ParamStr(2);
  ControleX87 := Get8087CW;
  ControleSSE := GetMXCSR;
  Caso('máscara padrão da linguagem (invalid, zero divide e overflow desmascarados)',
       ((ControleSSE and $0680) = 0) and ((ControleX87 and $000D) = 0), Format('x87 %x, SSE %x', [ControleX87, ControleSSE]));
  { The same process loads, uses and unloads the library twice, as a host that closes the module and opens
    it again does. }
  Sessao('primeira carga');
  Sessao('segunda carga');
  if Falhas > 100 then Falhas := 100;
  Halt(Falhas);
end.
