import type { TranslationKey } from "./en";

// Argentine Spanish: only the texts that address the user (voseo) or name Settings differ from es.

const esAR: Partial<Record<TranslationKey, string>> = {
  errorFolder: "No se pudo cambiar la carpeta. Revisá la ubicación e intentá de nuevo.",
  errorDrive: "La carpeta del juego no está disponible. Volvé a conectar su unidad e intentá de nuevo.",
  errorDestination: "Esa carpeta del juego ya existe. Elegí otra carpeta de destino.",
  errorConnection: "No se pudo conectar. Revisá tu conexión a internet e intentá de nuevo.",
  errorTimeout: "Se agotó el tiempo de espera de la conexión. Intentá de nuevo.",
  errorServer: "El servicio de descargas no está disponible. Intentá de nuevo más tarde.",
  errorDiskSpace: "No hay suficiente espacio en disco. Liberá espacio e intentá de nuevo.",
  errorPermission: "No se puede acceder a los archivos del juego. Revisá los permisos de la carpeta o tu software de seguridad.",
  errorFileLocked: "Los archivos del juego están en uso. Cerrá los programas que los estén usando e intentá de nuevo.",
  errorVerification: "No se pudo verificar la actualización. Intentá de nuevo o contactate con el soporte técnico.",
  errorGameRunning: "Cerrá el juego antes de continuar.",
  errorBusy: "Hay otra operación en curso. Esperá a que termine.",
  errorInstallation: "No se pudo leer la instalación. Abrí Ayuda y soporte para ver los detalles.",
  errorInstall: "No se pudo completar la descarga o la instalación. Intentá de nuevo.",
  errorLaunch: "No se pudo iniciar el juego. Probá Reparar en Configuración.",
  errorCheck: "No se pudieron buscar actualizaciones. Intentá de nuevo más tarde.",
  errorLauncherUpdate: "No se pudo completar la actualización del lanzador. Intentá de nuevo.",
  errorBrowser: "No se pudo abrir tu navegador. Intentá de nuevo.",
  errorGeneric: "No se pudo completar la acción. Intentá de nuevo.",
  settings: "Configuración",
  helpIntro: "Si una descarga se detiene, reanudala. Si el juego no inicia, probá Reparar archivos en Configuración.",
  connectionInfo: "Revisá tu conexión, el espacio libre en disco y si algún software de seguridad bloqueó el juego. Si sospechás que hay un problema de permisos, probá ejecutar el lanzador como administrador.",
  filesVerified: "Todos los archivos verificados. Ya podés jugar.",
  gameLaunched: "Juego iniciado. ¡Disfrutá la partida!",
  copyManually: "Seleccioná los datos para soporte y copialos manualmente.",
};

export default esAR;
