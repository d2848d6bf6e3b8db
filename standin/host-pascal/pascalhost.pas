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
  TGSourceFunc = function(Dados: Pointer): LongBool; cdecl;
  TGTimeoutAdd = function(Intervalo: Cardinal; Funcao: TGSourceFunc; Dados: Pointer): Cardinal; cdecl;
  { Qt's own entry points, to close the modal form as its user would: QApplication::activeModalWidget()
    and QWidget::close(). }
  TActiveModalWidget = function: Pointer; cdecl;
  TWidgetClose = function(Widget: Pointer): Boolean; cdecl;

function setenv(Nome, Valor: PAnsiChar; Sobrescrever: LongInt): LongInt; cdecl; external 'c';
function getenv(Nome: PAnsiChar): PAnsiChar; cdecl; external 'c';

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
  BlocoSessao: AnsiString;
  TimerDisparou: Boolean;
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

{ The process's environment as the system shows it to others (/proc/self/environ), and whether a text is in it. }
function NoAmbiente(const Texto: AnsiString): Boolean;
var
  F: File;
  Buffer: array[0..65535] of Byte;
  Lidos: LongInt;
  Conteudo: AnsiString;
begin
  Conteudo := '';
  AssignFile(F, '/proc/self/environ');
  {$I-} Reset(F, 1); {$I+}
  if IOResult <> 0 then Exit(True);
  repeat
    BlockRead(F, Buffer, SizeOf(Buffer), Lidos);
    if Lidos > 0 then
    begin
      SetLength(Conteudo, Length(Conteudo) + Lidos);
      Move(Buffer, Conteudo[Length(Conteudo) - Lidos + 1], Lidos);
    end;
  until Lidos <= 0;
  CloseFile(F);
  Result := Pos(Texto, Conteudo) > 0;
end;

{ A host timer (GLib's default context, which Qt's loop dispatches) firing while the modal form waits in
  its loop: the host calls into the module as a host menu or timer would. Nothing may change under the form,
  and nothing may crash; then the form is closed as its user would close it. }
function DuranteModal(Dados: Pointer): LongBool; cdecl;
var
  Qt: TLibHandle;
  Ativo: TActiveModalWidget;
  Fechar: TWidgetClose;
  Janela: Pointer;
  Empresa: LongInt;
begin
  TimerDisparou := True;
  Caso('LibExit com o formulário modal aberto recusado', LibExit() = 1);
  Caso('LibExit recusado explicado', Pos('LibExit: a tela Precificação Produtos está em uso', Erro) = 1, Erro);
  ConferirErroW('LibExit durante o modal');
  Caso('SetEmpresa com o formulário modal aberto recusado', SetEmpresa(2) = 1, Erro);
  setenv('PRECIFICACAO_ROLE_PASSWORD', 'segredo-durante-o-modal', 1);
  Caso('DBSyncXE com o formulário modal aberto recusado', DBSyncXE(0, 0, PAnsiChar(BlocoSessao)) = 1, Erro);
  Caso('senha do papel fora do ambiente depois do DBSyncXE recusado', getenv('PRECIFICACAO_ROLE_PASSWORD') = nil);
  Caso('outro formulário modal recusado', Ex_F_PrecificacaoProdutos(0, True) = 1, Erro);
  Empresa := -1;
  Caso('a empresa pode ser lida durante o modal', (PrecificacaoGetEmpresa(Empresa) = 0) and (Empresa = 1), Erro);
  Qt := LoadLibrary('libQt6Widgets.so.6');
  Ativo := TActiveModalWidget(GetProcedureAddress(Qt, '_ZN12QApplication17activeModalWidgetEv'));
  Fechar := TWidgetClose(GetProcedureAddress(Qt, '_ZN7QWidget5closeEv'));
  Janela := nil;
  if Assigned(Ativo) then Janela := Ativo();
  Caso('o formulário modal está aberto', Janela <> nil);
  if (Janela <> nil) and Assigned(Fechar) then Fechar(Janela);
  UnloadLibrary(Qt);
  Result := False; { once }
end;

procedure FormularioModalComTimer;
var
  GLib: TLibHandle;
  TimeoutAdd: TGTimeoutAdd;
begin
  GLib := LoadLibrary('libglib-2.0.so.0');
  TimeoutAdd := TGTimeoutAdd(GetProcedureAddress(GLib, 'g_timeout_add'));
  Caso('g_timeout_add disponível', Assigned(TimeoutAdd));
  if not Assigned(TimeoutAdd) then Exit;
  TimerDisparou := False;
  TimeoutAdd(300, DuranteModal, nil);
  Caso('formulário modal aberto e fechado', Ex_F_PrecificacaoProdutos(0, True) = 0, Erro);
  { The calls refused inside it left their texts; the modal call itself succeeded. }
  Caso('sem texto de erro depois do modal que deu certo', Erro = '', Erro);
  Caso('o timer do hospedeiro disparou durante o modal', TimerDisparou);
  ConferirPontoFlutuante('o formulário modal');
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
  { The company rule, the same in SetEmpresa and in the parameter block's DEFAULT COMPANY. }
  Empresas: array[0..5] of Double = (2.5, 10000, 99999, -10000, 1.5e-323, 9999.5);
  NomesEmpresas: array[0..5] of string = ('2.5', '10000', '99999', '-10000', '1.5e-323', '9999.5');
  BlocosRecusados: array[0..3] of AnsiString = ('99999', '2.5', 'abc', '-10000');
begin
  Caso(Rodada + ': carregar a biblioteca', Carregar, Biblioteca);
  if Handle = NilHandle then Exit;
  ConferirPontoFlutuante(Rodada + ' LoadLibrary');
  { The role password from the host's initial environment (the test sets it) is gone as soon as the module is
    loaded, from the block others read too. }
  Caso(Rodada + ': senha do papel fora do ambiente ao carregar', (getenv('PRECIFICACAO_ROLE_PASSWORD') = nil)
       and not NoAmbiente('segredo-do-papel'));
  setenv('PRECIFICACAO_ROLE_PASSWORD', 'outro-segredo', 1);

  Caso(Rodada + ': bloco vazio recusado', DBSyncXE(0, 0, '') = 1);
  Caso(Rodada + ': bloco vazio com mensagem', Erro <> '', Erro);
  ConferirErroW(Rodada + ': bloco vazio');
  ConferirPontoFlutuante(Rodada + ' DBSyncXE vazio');
  Caso(Rodada + ': servidor errado recusado', DBSyncXE(0, 0, 'SERVER NAME=sqlite:/nao/existe'#13#10) = 1);
  Caso(Rodada + ': servidor errado nomeado', Pos('/nao/existe', Erro) > 0, Erro);
  ConferirPontoFlutuante(Rodada + ' DBSyncXE servidor errado');

  { The parameter block in the host's 8-bit code page (Windows-1252): $C9 is É. Lower-case keys. }
  Bloco := 'server name=sqlite:' + Banco + #13#10'USER NAME=JOS'#$C9#13#10'PASSWORD=x'#13#10'DEFAULT COMPANY=1'#13#10;
  for i := Low(BlocosRecusados) to High(BlocosRecusados) do
  begin
    Caso(Rodada + ': DEFAULT COMPANY=' + BlocosRecusados[i] + ' recusado',
         DBSyncXE(0, 0, PAnsiChar('server name=sqlite:' + Banco + #13#10'DEFAULT COMPANY=' + BlocosRecusados[i] + #13#10)) = 1);
    Caso(Rodada + ': DEFAULT COMPANY=' + BlocosRecusados[i] + ' explicado',
         Pos('DBSyncXE: código de empresa inválido (' + BlocosRecusados[i] + '): a empresa é um número inteiro de -9999 a 9999', Erro) = 1, Erro);
  end;
  Caso(Rodada + ': DBSyncXE conecta', DBSyncXE(0, 0, PAnsiChar(Bloco)) = 0, Erro);
  ConferirPontoFlutuante(Rodada + ' DBSyncXE');
  BlocoSessao := Bloco;
  { The stand-in has no roles and never uses the password: it leaves the environment all the same. }
  Caso(Rodada + ': senha do papel fora do ambiente depois de DBSyncXE', getenv('PRECIFICACAO_ROLE_PASSWORD') = nil);
  { A connection to the host's database that fails (here: no Oracle driver, as a refused login would) takes the
    secret out of the environment too. }
  setenv('PRECIFICACAO_ROLE_PASSWORD', 'mais-um-segredo', 1);
  Caso(Rodada + ': conexão Oracle que falha', DBSyncXE(0, 0, 'SERVER NAME=ORCL'#13#10'USER NAME=X'#13#10) = 1, Erro);
  Caso(Rodada + ': senha do papel fora do ambiente depois da falha', getenv('PRECIFICACAO_ROLE_PASSWORD') = nil);
  Caso(Rodada + ': servidor enorme dá mensagem curta',
       (DBSyncXE(0, 0, PAnsiChar('SERVER NAME=sqlite:/' + StringOfChar('x', 1000000) + #13#10)) = 1) and (Length(Erro) <= 4000),
       IntToStr(Length(Erro)));
  Caso(Rodada + ': DBSyncXE conecta de novo', DBSyncXE(0, 0, PAnsiChar(Bloco)) = 0, Erro);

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
  for i := Low(Empresas) to High(Empresas) do
  begin
    Caso(Rodada + ': SetEmpresa(' + NomesEmpresas[i] + ') recusado', SetEmpresa(Empresas[i]) = 1);
    Caso(Rodada + ': SetEmpresa(' + NomesEmpresas[i] + ') explicado',
         Pos('SetEmpresa: código de empresa inválido (', Erro) = 1, Erro);
    Caso(Rodada + ': empresa mantida depois de ' + NomesEmpresas[i], (PrecificacaoGetEmpresa(Empresa) = 0) and (Empresa = 1),
         IntToStr(Empresa));
  end;
  Caso(Rodada + ': SetEmpresa(-3) aceito como no bloco', (SetEmpresa(-3) = 0) and (PrecificacaoGetEmpresa(Empresa) = 0)
       and (Empresa = -3), Erro);
  Caso(Rodada + ': SetEmpresa(1) de volta', SetEmpresa(1) = 0, Erro);

  FormularioModalComTimer;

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

{ A host that ends without LibExit: connected, a non-modal form open, and the program simply ends (the
  runtime's exit handlers run, the library still loaded). }
procedure SairSemLibExit;
begin
  Caso('carregar a biblioteca', Carregar, Biblioteca);
  if Handle = NilHandle then Exit;
  Caso('DBSyncXE conecta', DBSyncXE(0, 0, PAnsiChar('server name=sqlite:' + Banco + #13#10'USER NAME=JOS'#$C9#13#10)) = 0, Erro);
  Caso('formulário não modal aberto', Ex_F_PrecificacaoProdutos(0, False) = 0, Erro);
  DespacharEventos(200);
  ConferirPontoFlutuante('antes de sair sem LibExit');
end;

begin
  if ParamCount < 2 then
  begin
    WriteLn('uso: pascalhost <biblioteca> <diretório do banco> [sair-sem-libexit]');
    Halt(2);
  end;
  Biblioteca := ParamStr(1);
  Banco := ParamStr(2);
  ControleX87 := Get8087CW;
  ControleSSE := GetMXCSR;
  if ParamStr(3) = 'sair-sem-libexit' then
  begin
    SairSemLibExit;
    if Falhas > 100 then Falhas := 100;
    Halt(Falhas);
  end;
  Caso('máscara padrão da linguagem (invalid, zero divide e overflow desmascarados)',
       ((ControleSSE and $0680) = 0) and ((ControleX87 and $000D) = 0), Format('x87 %x, SSE %x', [ControleX87, ControleSSE]));
  { The same process loads, uses and unloads the library twice, as a host that closes the module and opens
    it again does. }
  Sessao('primeira carga');
  Sessao('segunda carga');
  if Falhas > 100 then Falhas := 100;
  Halt(Falhas);
end.
