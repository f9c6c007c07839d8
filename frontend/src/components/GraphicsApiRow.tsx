import { useLocale } from "../i18n/LocaleContext";
import type { GraphicsApi } from "../shell";
import { SettingRow } from "./SettingRow";
import { SettingsSelect, type SelectOption } from "./SettingsSelect";

interface GraphicsApiRowProps {
  /** Whether the platform lets the user choose; without it only "automatic" is offered. */
  graphicsChoice: boolean;
  graphicsApi: GraphicsApi;
  onChange: (api: GraphicsApi) => void;
}

export function GraphicsApiRow({ graphicsChoice, graphicsApi, onChange }: GraphicsApiRowProps) {
  const { t } = useLocale();
  const options: SelectOption<GraphicsApi>[] = [{ value: "automatic", label: t("automatic") }];
  if (graphicsChoice) {
    options.push({ value: "vulkan", label: "Vulkan" }, { value: "dx11", label: "DirectX 11" }, { value: "dx12", label: "DirectX 12" });
  }
  return (
    <SettingRow heading={t("graphicsApi")} description={graphicsChoice ? t("graphicsApiInfo") : t("graphicsApiWindowsOnly")} withSelect>
      <SettingsSelect label={t("graphicsApi")} value={graphicsApi} options={options} disabled={!graphicsChoice} onChange={onChange} />
    </SettingRow>
  );
}
